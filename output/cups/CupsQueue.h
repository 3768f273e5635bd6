#pragma once

#include "QueueFacts.h"

#include <QPageLayout>
#include <QString>

class QIODevice;

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The CUPS queue: everything this program asks of libcups. Each question is
// one IPP request that gives up after a few seconds, so a spooler that is
// down or frozen is reported, not waited on. The questions of one command
// share a connection; a job's document and a PPD go on one of their own.
// Only a job's answer, once its document has gone out, is waited on longer.
namespace galbures {

// The queue attributes every question about a queue asks for: only what its
// facts and the page set-up read.
inline constexpr int kQueueFactAttributeCount = 16;
extern const char *const kQueueFactAttributes[kQueueFactAttributeCount];

// Requests this process has sent to the spooler so far: a hook for tests.
std::uint64_t SpoolerRequestCount();

// How long a job's answer is waited for once its document has gone out
// (a minute unless changed): a hook for tests, which shorten it. Returns
// the wait it replaces.
std::chrono::milliseconds SetJobAnswerWait(std::chrono::milliseconds wait);

// Forgets the queues' PPDs kept for the run, so that the next of each is
// fetched whole again: a hook for tests and benchmarks.
void ForgetDriverFiles();

// The name of the user's own default queue (LPDEST, PRINTER, lpoptions),
// read without asking the spooler, without the instance part of a
// "queue/instance" name; empty when the user has none.
QString UserDefaultQueue();

// One finished page for a queue.
struct QueueJob {
    QString queue;
    QPageLayout layout;
    std::optional<QueueResolution> resolution; // only a chosen one is sent
    QString source;                            // only a chosen one is sent
    // PPD options the driver is given: the choices that keep it from scaling
    // the page, the chosen resolution by the driver's own name.
    std::vector<std::pair<QString, QString>> driverOptions;
};

// Hands a finished PDF to the queue, with no scaling, so that the page
// reaches paper at true size: Create-Job, whose answer gives the job's id,
// then Send-Document with the page. A queue found stopped just after is
// asked to take the job back. Returns the job id; throws OutputFailure with
// the spooler's reason when no job is left.
//
// The application's pending events are processed while the spooler takes
// the job, so its windows stay live. Once the document has gone out, the
// spooler may have queued the job whatever follows: when its answer does not
// come in time or the connection drops, that one job is asked after, and
// cancelled if the wait ran out before it printed. It returns the job's id
// when the job is queued or has printed, else throws that the job was
// cancelled, or that it may print when the spooler does not say. An
// application asked to quit meanwhile leaves the job with the spooler.
int SubmitToQueue(const QueueJob &job, const QString &pdfPath);

// The driver a PPD file describes; empty for a file that is no PPD.
DriverFacts ReadDriverFile(const QString &ppdPath);

// One choice of a PPD option, by their keywords: {"InputSlot", "Tray1"}.
using PpdChoice = std::pair<QString, QString>;

// The French texts a PPD gives the choices `wanted` takes: its
// translations ("*fr.InputSlot Tray1/Bac 1: ..."), else its own texts when
// it is written in French. libcups' PPD reader keeps only the translations
// of the process's own locale, so the lines are read here, once each, in
// time linear in the PPD's size; only the first bytes of a long line and
// the first characters of a long text are kept.
std::map<PpdChoice, QString>
FrenchChoiceTexts(QIODevice &ppd, const std::function<bool(const PpdChoice &)> &wanted);

// The media-source keyword the spooler makes of a PPD's InputSlot choice,
// by libcups' own rules ("Tray1" is "tray-1").
QString SourceKeyword(const QString &choice);

} // namespace galbures
