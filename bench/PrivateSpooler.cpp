#include "PrivateSpooler.h"

#include "RunTool.h"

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

PrivateSpooler::PrivateSpooler(const std::string &folder, std::optional<int> dotsPerInch)
    : m_folder(folder)
{
    // Logging as a default installation does, so that the spooler's own
    // cost is what a user's would be.
    QStringList options{QStringLiteral("--quiet")};
    if (dotsPerInch)
        options << QStringLiteral("--resolution") << QString::number(*dotsPerInch);
    run(QStringLiteral("start"), options);
    const std::string socket = m_folder + "/cups.sock";
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    // The user's own choice of printer must not leak in.
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    cupsSetServer(socket.c_str());
}

PrivateSpooler::~PrivateSpooler()
{
    // An exception leaving a destructor would end the program.
    try {
        run(QStringLiteral("stop"));
    } catch (const std::exception &) {
        // Nothing more to do at exit; the next start clears the folder.
    }
}

void PrivateSpooler::run(const QString &action, const QStringList &options)
{
    test::RunTool(QStringLiteral("sh"),
                  QStringList{QStringLiteral(GALBURES_SPOOLER_SCRIPT), action,
                              QString::fromStdString(m_folder)} +
                      options,
                  kToolTimeoutMs);
}

void PrivateSpooler::waitUntilIdle(const std::string &queue)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        cups_job_t *jobs = nullptr;
        // The 0 asks for the jobs of all users, not just the caller's.
        const int active =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        // Freed before the tests below, so that neither the return nor the throw leaks the list.
        cupsFreeJobs(active, jobs);
        if (active <= 0)
            return;
        if (std::chrono::steady_clock::now() - start > kIdleLimit)
            throw std::runtime_error("the jobs of " + queue + " do not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace galbures::bench
