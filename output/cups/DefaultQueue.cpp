// The user's default queue, and the list of queues with the default first.

#include "CupsQueue.h"

#include "PrinterFailure.h"
#include "SpoolerExchange.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace galbures {

using namespace spooler;

namespace {

// The first queue named by a "Default" line of an lpoptions file.
QString DefaultInOptionsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    for (QString line; in.readLineInto(&line);) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("Default "), Qt::CaseInsensitive))
            continue;
        const QString destination = trimmed.mid(8).trimmed().section(QLatin1Char(' '), 0, 0);
        return destination.section(QLatin1Char('/'), 0, 0);
    }
    return {};
}

} // namespace

QString UserDefaultQueue()
{
    // "queue/instance" names an instance of the queue, with options of its
    // own that this program does not use: its pages go to the queue.
    const auto queueOf = [](const QString &destination) {
        return destination.section(QLatin1Char('/'), 0, 0);
    };
    const QString lpdest = qEnvironmentVariable("LPDEST");
    if (!lpdest.isEmpty())
        return queueOf(lpdest);
    const QString printer = qEnvironmentVariable("PRINTER");
    if (!printer.isEmpty() && printer != QLatin1String("lp"))
        return queueOf(printer);
    const QString own = DefaultInOptionsFile(QDir::homePath() + QStringLiteral("/.cups/lpoptions"));
    if (!own.isEmpty())
        return own;
    QString serverRoot = qEnvironmentVariable("CUPS_SERVERROOT");
    if (serverRoot.isEmpty())
        serverRoot = QStringLiteral("/etc/cups");
    return DefaultInOptionsFile(serverRoot + QStringLiteral("/lpoptions"));
}

std::optional<QueueFacts> ReadDefaultQueueFacts()
{
    // A default the user named is a chosen printer: one the spooler does
    // not have is an invalid printer, not a missing default.
    const QString own = UserDefaultQueue();
    if (!own.isEmpty())
        return ReadQueueFacts(own);
    return AskFacts(IPP_OP_CUPS_GET_DEFAULT, QString());
}

std::vector<QueueEntry> ListQueues()
{
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    const char *const wanted[] = {"printer-name", "printer-info", "printer-type"};
    RequestAttributes(request, wanted, 3);
    const Answer answer = Ask(request, "/");
    if (answer.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    std::vector<QueueEntry> queues;
    if (!Succeeded(answer)) // no queue at all
        return queues;

    QueueEntry entry;
    const auto flush = [&] {
        if (!entry.name.isEmpty())
            queues.push_back(entry);
        entry = QueueEntry();
    };
    for (ipp_attribute_t *attribute = ippFirstAttribute(answer.response.get()); attribute;
         attribute = ippNextAttribute(answer.response.get())) {
        const char *name = ippGetName(attribute);
        if (!name) { // the end of one printer's group
            flush();
            continue;
        }
        if (!qstrcmp(name, "printer-name"))
            entry.name = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
        else if (!qstrcmp(name, "printer-info"))
            entry.info = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
        else if (!qstrcmp(name, "printer-type"))
            entry.isDefault = (ippGetInteger(attribute, 0) & CUPS_PRINTER_DEFAULT) != 0;
    }
    flush();

    // The user's own default, found among the queues as libcups finds a
    // destination by name (without regard to case), stands for the spooler's.
    const QString own = UserDefaultQueue();
    if (!own.isEmpty()) {
        cups_dest_t *dests = nullptr;
        int count = 0;
        for (const QueueEntry &queue : queues)
            count = cupsAddDest(queue.name.toUtf8().constData(), nullptr, count, &dests);
        const cups_dest_t *found = cupsGetDest(own.toUtf8().constData(), nullptr, count, dests);
        const QString ownQueue = found ? QString::fromUtf8(found->name) : QString();
        cupsFreeDests(count, dests);
        for (QueueEntry &queue : queues)
            queue.isDefault = queue.name == ownQueue;
    }
    std::stable_partition(queues.begin(), queues.end(),
                          [](const QueueEntry &queue) { return queue.isDefault; });
    return queues;
}

} // namespace galbures
