// A job handed to a queue (Create-Job, then Send-Document with its page),
// and what becomes of a job whose answer never came.

#include "CupsQueue.h"

#include "PrinterFailure.h"
#include "SpoolerExchange.h"

#include <utility>

namespace galbures {

using namespace spooler;

namespace {

// The job's title: the printer object's, which the program leaves empty.
constexpr const char *kJobTitle = "";

bool QueueStopped(const QString &queue)
{
    ipp_t *request = QueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
    const char *const state[] = {"printer-state"};
    RequestAttributes(request, state, 1);
    const Answer answer = Ask(request, QueueResource(queue));
    return Succeeded(answer) &&
           Integer(answer.response.get(), "printer-state") == IPP_PSTATE_STOPPED;
}

// Takes a job back so that nothing of it remains, not even in the history.
bool TakeBack(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 1);
    return Succeeded(Ask(request, QueueResource(queue)));
}

bool Active(int state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
           state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

// What the spooler says of one job: its state (ipp_jstate_t) and whether
// its document has come in whole; none when it does not answer.
struct JobStatus {
    int state = 0;
    bool hasDocument = false;
};

std::optional<JobStatus> AskJobStatus(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    const char *const wanted[] = {"job-state", "number-of-documents"};
    RequestAttributes(request, wanted, 2);
    const Answer answer = Ask(request, QueueResource(queue));
    if (!Succeeded(answer))
        return std::nullopt;
    JobStatus status;
    status.state = Integer(answer.response.get(), "job-state");
    status.hasDocument = Integer(answer.response.get(), "number-of-documents") > 0;
    if (status.state == 0)
        return std::nullopt;
    return status;
}

void CancelJob(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    Ask(request, QueueResource(queue));
}

// The job's document went out but its answer never came: the spooler may
// have it, and the user must not be told it failed while it may print.
// Only this job, known by its id since it was created, is looked at.
// When the connection closed under the answer, the job the spooler holds
// with its document is the job handed over. When the program stopped
// waiting, the spooler is too slow to be trusted with it: the job is
// cancelled if it is still to print. Returns the job's id when it is queued
// or printed, else throws what the user reads: cancelled, or, when that
// cannot be known, that it may print.
int SettleUnansweredJob(const QString &queue, int job, bool waitRanOut)
{
    std::optional<JobStatus> status = AskJobStatus(queue, job);
    if (!status)
        Fail(kJobMayHavePrinted);
    if (Active(status->state) && !status->hasDocument) {
        // The document never came in whole: nothing of it can print.
        TakeBack(queue, job);
        Fail(kSpoolerUnavailable);
    }
    if (waitRanOut && Active(status->state)) {
        CancelJob(queue, job);
        // What became of it: it may have printed before the cancel came.
        status = AskJobStatus(queue, job);
        if (!status || Active(status->state))
            Fail(kJobMayHavePrinted);
    }
    if (status->state == IPP_JSTATE_CANCELED || status->state == IPP_JSTATE_ABORTED)
        Fail(kJobCancelled);
    return job;
}

// The paper as CUPS names it: a standard size by its key, any other by its
// dimensions, or the spooler would print it on the queue's default paper.
QByteArray MediaOption(const QPageSize &paper)
{
    if (paper.id() != QPageSize::Custom)
        return paper.key().toUtf8();
    const QSizeF millimetres = paper.size(QPageSize::Millimeter);
    return QStringLiteral("Custom.%1x%2mm")
        .arg(millimetres.width(), 0, 'g', 6)
        .arg(millimetres.height(), 0, 'g', 6)
        .toUtf8();
}

// The options a page is printed with, by name, in the order they are given:
// a later option of the same name stands for an earlier one.
using JobOptions = std::vector<std::pair<QByteArray, QByteArray>>;

// No scaling, so that the page reaches paper at true size; the paper and
// its orientation; the resolution and the source when chosen; then what the
// driver is given.
JobOptions OptionsOf(const QueueJob &job)
{
    JobOptions options = {
        {"print-scaling", "none"},
        {"fit-to-page", "false"},
        {"media", MediaOption(job.layout.pageSize())},
        {"orientation-requested", job.layout.orientation() == QPageLayout::Landscape ? "4" : "3"},
    };
    if (job.resolution) {
        const QByteArray resolution = QByteArray::number(job.resolution->horizontal) + 'x' +
                                      QByteArray::number(job.resolution->vertical) + "dpi";
        options.emplace_back("printer-resolution", resolution);
    }
    if (!job.source.isEmpty())
        options.emplace_back("media-source", job.source.toUtf8());
    for (const auto &[option, choice] : job.driverOptions)
        options.emplace_back(option.toUtf8(), choice.toUtf8());
    return options;
}

// The Create-Job request for a job's page, its options among both the
// operation's and the job's attributes, as libcups encodes them.
ipp_t *CreateJobRequest(const QueueJob &job)
{
    ipp_t *request = QueueRequest(IPP_OP_CREATE_JOB, job.queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);

    cups_option_t *options = nullptr;
    int count = 0;
    for (const auto &[name, value] : OptionsOf(job))
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    return request;
}

// The Send-Document request that carries the created job's page, its only
// document.
ipp_t *SendDocumentRequest(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_SEND_DOCUMENT, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/pdf");
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    return request;
}

// What the user is told of a job's request the spooler did not take.
[[noreturn]] void FailRefusedJob(const Answer &answer, const QString &queue)
{
    if (answer.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    if (answer.outcome == Outcome::NotFound)
        Fail(kInvalidPrinter);
    if (answer.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
        Fail(kQueueNotAccepting, queue);
    Fail(kJobRefused, answer.message);
}

} // namespace

int SubmitToQueue(const QueueJob &job, const QString &pdfPath)
{
    const InputDuringWaits inputDuringWaits;
    // The job first, then its page: the spooler tells the job's id before
    // the page goes out, so that whatever becomes of the answer, only that
    // job is ever looked at or cancelled.
    const QByteArray resource = QueueResource(job.queue);
    const Answer created = Ask(CreateJobRequest(job), resource);
    if (!Succeeded(created))
        FailRefusedJob(created, job.queue);
    const int id = Integer(created.response.get(), "job-id");
    if (id <= 0)
        Fail(kJobRefused, created.message);

    const Answer answer = SendJob(SendDocumentRequest(job.queue, id), resource, pdfPath);
    if (answer.outcome == Outcome::Unanswered)
        return answer.leftToSpooler ? id : SettleUnansweredJob(job.queue, id, answer.waitRanOut);
    if (!Succeeded(answer)) {
        // No page of it went out, or the spooler turned it away: the job
        // goes, and nothing of it prints.
        TakeBack(job.queue, id);
        FailRefusedJob(answer, job.queue);
    }

    // A queue stopped just before the job came keeps it and prints it
    // whenever it is started again: take it back, as if it had been seen
    // stopped before. The spooler's answer to the job does not tell.
    if (QueueStopped(job.queue) && TakeBack(job.queue, id))
        Fail(kQueueStopped, job.queue);
    return id;
}

} // namespace galbures
