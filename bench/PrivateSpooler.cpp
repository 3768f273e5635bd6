#include "PrivateSpooler.h"

#include "RunTool.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace galbures::bench {

namespace {

constexpr int kToolTimeoutMs = 60000;
constexpr std::chrono::seconds kIdleLimit(60);

} // namespace

PrivateSpooler::PrivateSpooler(const std::string &folder) : m_folder(folder)
{
    run(QStringLiteral("start"));
    const std::string socket = m_folder + "/cups.sock";
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    // The user's own choice of printer must not leak in.
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    cupsSetServer(socket.c_str());
}

PrivateSpooler::~PrivateSpooler()
{
    try {
        run(QStringLiteral("stop"));
    } catch (const std::exception &) {
        // Nothing more to do at exit; the next start clears the folder.
    }
}

void PrivateSpooler::run(const QString &action)
{
    test::RunTool(QStringLiteral("sh"),
                  {QStringLiteral(GALBURES_SPOOLER_SCRIPT), action,
                   QString::fromStdString(m_folder)},
                  kToolTimeoutMs);
}

std::string PrivateSpooler::addQueueAtResolution(int dotsPerInch)
{
    const QString folder = QString::fromStdString(m_folder);
    QFile source(folder + QStringLiteral("/galbures-a4.ppd"));
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the spooler's PPD in " + m_folder);
    QString ppd = QString::fromLatin1(source.readAll());
    ppd.replace(QRegularExpression(QStringLiteral("^\\*DefaultResolution: .*$"),
                                   QRegularExpression::MultilineOption),
                QStringLiteral("*DefaultResolution: %1dpi").arg(dotsPerInch));

    const QString queue = QStringLiteral("galbures-%1dpi").arg(dotsPerInch);
    QFile target(folder + QLatin1Char('/') + queue + QStringLiteral(".ppd"));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        target.write(ppd.toLatin1()) != ppd.size())
        throw std::runtime_error("cannot write " + target.fileName().toStdString());
    target.close();
    test::RunTool(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                   QStringLiteral("file://") + folder + QLatin1Char('/') + queue +
                       QStringLiteral(".pdf"),
                   QStringLiteral("-P"), target.fileName()},
                  kToolTimeoutMs);
    return queue.toStdString();
}

void PrivateSpooler::waitUntilIdle(const std::string &queue)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        cups_job_t *jobs = nullptr;
        const int active =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        if (active <= 0)
            return;
        if (std::chrono::steady_clock::now() - start > kIdleLimit)
            throw std::runtime_error("the jobs of " + queue + " do not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace galbures::bench
