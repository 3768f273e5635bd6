/*
 * Reads and alters a CUPS spooler for tests by two routes. Jobs and queue names are read with
 * libcups requests on its default connection, while queues are added, removed and changed by
 * running command-line tools through RunTool. The tools are given the socket under
 * GALBURES_SPOOLER_DIR, so both routes reach the same spooler only if libcups' default server is
 * that socket too. Nothing is cached here: the folder and the job lists are fetched again at each
 * call.
 */
#include "SpoolerSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace galbures::test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
// TryTool applies this limit once to the start and again to the run, so one call may take longer
// than 30 s.
constexpr int kToolTimeoutMs = 30000;

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable and an empty one look the same to callers, and std::string must not be
    // built from a null pointer.
    return value ? std::string(value) : std::string();
}

// Runs one of the CUPS administration tools against the private spooler.
void RunAdminTool(const QString &program, QStringList arguments)
{
    // The socket goes in first and "-h" in front of it, so {"-x", "q"} becomes -h SOCKET -x q. The
    // server is thus named before the options that act on it.
    arguments.prepend(QString::fromStdString(SpoolerSocket()));
    arguments.prepend(QStringLiteral("-h"));
    RunTool(program, arguments, kToolTimeoutMs);
}

bool IsActive(int state)
{
    // A stopped job counts as active, as it may still be resumed; completed, cancelled and aborted
    // ones do not. WaitForJobEnd must therefore test for a stopped job before it calls this.
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
           state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

} // namespace

std::string SpoolerDir() { return Environment("GALBURES_SPOOLER_DIR"); }

std::string SpoolerSocket()
{
    const std::string dir = SpoolerDir();
    // Without this check the result would be "/cups.sock", a path at the root of the file system.
    if (dir.empty())
        throw std::runtime_error("GALBURES_SPOOLER_DIR is not set: run through ctest, "
                                 "whose fixture starts the private spooler");
    return dir + "/cups.sock";
}

std::string DefaultQueueFile() { return SpoolerDir() + "/printed.pdf"; }

std::string FixturePpd() { return SpoolerDir() + "/galbures-a4.ppd"; }

std::string QueueFile(const std::string &queue) { return SpoolerDir() + "/" + queue + ".pdf"; }

std::string FixturePpdWith(const std::string &fileName, const std::string &lines)
{
    QFile fixture(QString::fromStdString(FixturePpd()));
    if (!fixture.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + FixturePpd());
    QByteArray text = fixture.readAll();
    // The match starts at the line break before the keyword. Inserting at sizes + 1 puts the new
    // text at the start of a line, so `lines` must end with a line break of its own or its last
    // line would run into *JCLOpenUI.
    const int sizes = text.indexOf("\n*JCLOpenUI *PageSize");
    if (sizes < 0)
        throw std::runtime_error("no page sizes in " + FixturePpd());
    text.insert(sizes + 1, QByteArray::fromStdString(lines));
    const std::string path = SpoolerDir() + "/" + fileName;
    QFile copy(QString::fromStdString(path));
    // A short write counts as a failure too. The file is closed when `copy` goes out of scope, so
    // it is complete on disk by the time the caller uses the path.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size())
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<JobInfo> AllJobs(const std::string &queue)
{
    cups_job_t *jobs = nullptr;
    // A null name asks for all queues, and the 0 asks for the jobs of all users, not just the
    // current one. A negative count means the request failed, while 0 is a valid empty list.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs,
                                   queue.empty() ? nullptr : queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    if (count < 0) {
        throw std::runtime_error(std::string("cupsGetJobs2: ") + cupsLastErrorString());
    }
    std::vector<JobInfo> result;
    result.reserve(static_cast<std::size_t>(count));
    // The names are copied into std::string here because cupsFreeJobs releases the originals.
    for (int i = 0; i < count; ++i)
        result.push_back({jobs[i].id, jobs[i].dest ? jobs[i].dest : "", jobs[i].state});
    cupsFreeJobs(count, jobs);
    return result;
}

std::size_t CountAllJobs(const std::string &queue) { return AllJobs(queue).size(); }

std::size_t CountActiveJobs(const std::string &queue)
{
    const auto jobs = AllJobs(queue);
    return static_cast<std::size_t>(std::count_if(
        jobs.begin(), jobs.end(), [](const JobInfo &j) { return IsActive(j.state); }));
}

int LatestJobId(const std::string &queue)
{
    // IPP job ids start at 1, so 0 cannot be mistaken for a job.
    int latest = 0;
    for (const auto &job : AllJobs(queue))
        latest = std::max(latest, job.id);
    return latest;
}

// Collects messages from two requests, first about the job, then about the printer that the job
// names. A request without a response adds nothing instead of throwing, so WaitForJobEnd can call
// this while it builds its own error.
std::string JobFailureReason(int jobId)
{
    std::string reason;
    const auto append = [&reason](const char *label, ipp_t *response, const char *name) {
        // IPP_TAG_ZERO matches any value type, which is needed because the state messages are text
        // and the state reasons are keywords.
        ipp_attribute_t *attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
        for (int i = 0; attr && i < ippGetCount(attr); ++i) {
            const char *text = ippGetString(attr, i, nullptr);
            // Each value gets its own label, and "; " goes only between entries, as in "job: A;
            // job state: B; job state: C".
            if (text && *text)
                reason += std::string(reason.empty() ? "" : "; ") + label + text;
        }
    };

    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    // The job is identified by its id together with a printer-uri, so the URI need not name the
    // queue. It does not choose the server either: the connection does.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/");
    // cupsDoRequest frees the request, so only the response is left to delete.
    ipp_t *job = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    append("job: ", job, "job-printer-state-message");
    append("job state: ", job, "job-state-reasons");

    ipp_attribute_t *uri = job ? ippFindAttribute(job, "job-printer-uri", IPP_TAG_URI) : nullptr;
    if (uri) {
        ipp_t *printerRequest = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(printerRequest, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     ippGetString(uri, 0, nullptr));
        ipp_t *printer = cupsDoRequest(CUPS_HTTP_DEFAULT, printerRequest, "/");
        append("printer: ", printer, "printer-state-message");
        ippDelete(printer);
    }
    // `uri` points into this response, so it can be deleted only after the printer request has
    // been built.
    ippDelete(job);
    return reason.empty() ? "the spooler gave no reason" : reason;
}

int WaitForJobEnd(int jobId, std::chrono::seconds limit)
{
    // The steady clock keeps the limit right if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // IPP job states start at 3, so 0 is free to mean that the job was not in the list.
        int state = 0;
        for (const auto &job : AllJobs())
            if (job.id == jobId)
                state = job.state;
        if (state == 0)
            throw std::runtime_error("the spooler has no job " + std::to_string(jobId));
        // Has to come before the IsActive test, which would take a stopped job for one still
        // running and wait until the limit.
        if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_CANCELED ||
            state == IPP_JSTATE_ABORTED)
            throw std::runtime_error("job " + std::to_string(jobId) + " ended in state " +
                                     std::to_string(state) + ": " + JobFailureReason(jobId));
        if (!IsActive(state))
            return state;
        // Checked after the state, so a job that completes during the last pause is still reported
        // as completed, and the state is read at least once even with a limit of 0.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("job " + std::to_string(jobId) + " still in state " +
                                     std::to_string(state) + " after " +
                                     std::to_string(limit.count()) + " s");
        std::this_thread::sleep_for(kPollInterval);
    }
}

void AddFileQueue(const std::string &queue, const std::string &deviceFile, const std::string &ppd)
{
    RunAdminTool(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), QString::fromStdString(queue), QStringLiteral("-E"),
                  QStringLiteral("-v"),
                  QStringLiteral("file://") + QString::fromStdString(deviceFile),
                  QStringLiteral("-P"), QString::fromStdString(ppd)});
}

void RemoveQueue(const std::string &queue)
{
    RunAdminTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QString::fromStdString(queue)});
}

namespace {

// Puts the options before the queue name. The arguments are passed as a list and not through a
// shell, so a reason with spaces stays one argument: "q" and "no paper" give -r, no paper, q.
QStringList WithReason(const std::string &queue, const std::string &reason)
{
    QStringList arguments;
    if (!reason.empty())
        arguments << QStringLiteral("-r") << QString::fromStdString(reason);
    return arguments << QString::fromStdString(queue);
}

} // namespace

void DisableQueue(const std::string &queue) { DisableQueue(queue, {}); }

void RejectJobs(const std::string &queue) { RejectJobs(queue, {}); }

void DisableQueue(const std::string &queue, const std::string &reason)
{
    RunAdminTool(QStringLiteral("cupsdisable"), WithReason(queue, reason));
}

void RejectJobs(const std::string &queue, const std::string &reason)
{
    RunAdminTool(QStringLiteral("cupsreject"), WithReason(queue, reason));
}

void SetDefaultQueue(const std::string &queue)
{
    RunAdminTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QString::fromStdString(queue)});
}

std::vector<std::string> QueueNames()
{
    // Asked of the spooler itself: cupsGetDests would mix in lpoptions.
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const kAttributes[] = {"printer-name"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  kAttributes);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    // CUPS answers "not found" when it has no queues at all, which is an empty list here and not
    // an error. The loop below then finds no attribute in the null response.
    if (!response && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw std::runtime_error(std::string("CUPS-Get-Printers: ") + cupsLastErrorString());
    std::vector<std::string> names;
    // The response holds one printer-name per queue, and each search goes on from where the last
    // one stopped.
    for (ipp_attribute_t *a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); a;
         a = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME))
        names.emplace_back(ippGetString(a, 0, nullptr));
    ippDelete(response);
    return names;
}

} // namespace galbures::test
