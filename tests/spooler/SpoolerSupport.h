#pragma once

#include "RunTool.h"
#include "WindowFakes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Helpers for tests that run against the private spooler started by
// cupsd-fixture.sh. The spooler is reached through CUPS_SERVER (a unix
// socket); GALBURES_SPOOLER_DIR names the fixture's folder.
namespace galbures::test {

// The fixture's folder and socket; empty when the test was started without
// the fixture, which the tests treat as a failure, never as a skip.
std::string SpoolerDir();
std::string SpoolerSocket();
// The fixture's default queue and the file its device writes.
inline constexpr const char *kDefaultQueue = "galbures";
std::string DefaultQueueFile();
// The A4 copy of the generic PDF printer PPD that the fixture made.
std::string FixturePpd();
// A copy of the fixture's PPD, named `fileName` in the fixture's folder,
// with `lines` added before its paper sizes (options, translations).
std::string FixturePpdWith(const std::string &fileName, const std::string &lines);
// The file a queue added by a test writes to, in the fixture's folder.
std::string QueueFile(const std::string &queue);

struct JobInfo {
    int id = 0;
    std::string queue;
    int state = 0; // ipp_jstate_t
};

// Every job the spooler knows for `queue` (all queues when empty), in every
// state, cancelled and completed ones included.
std::vector<JobInfo> AllJobs(const std::string &queue = {});
std::size_t CountAllJobs(const std::string &queue = {});
// Jobs still pending, held, processing or stopped.
std::size_t CountActiveJobs(const std::string &queue = {});
// The job with the highest id on `queue`, 0 when there is none.
int LatestJobId(const std::string &queue);

// Waits until the job is printed and returns IPP_JSTATE_COMPLETED. A job
// that is stopped, aborted or cancelled throws std::runtime_error at once,
// with the spooler's reasons; so does one still active after `limit`, so a
// stuck spooler fails the test instead of hanging it.
int WaitForJobEnd(int jobId, std::chrono::seconds limit = std::chrono::seconds(30));
// What the spooler says of a job that did not print: the job's and its
// printer's state messages and reasons.
std::string JobFailureReason(int jobId);

// Queue administration on the private spooler. Each throws
// std::runtime_error with the tool's output when it fails.
// A queue like the default one but for its PPD, writing to `deviceFile`,
// enabled and accepting (not made the default).
void AddFileQueue(const std::string &queue, const std::string &deviceFile,
                  const std::string &ppd = FixturePpd());
void RemoveQueue(const std::string &queue);
void DisableQueue(const std::string &queue);
void RejectJobs(const std::string &queue);
// With a reason, which the queue gives as its state message.
void DisableQueue(const std::string &queue, const std::string &reason);
void RejectJobs(const std::string &queue, const std::string &reason);
// Makes `queue` the spooler's default (lpadmin -d).
void SetDefaultQueue(const std::string &queue);
// Names of the spooler's queues, asked of the spooler itself.
std::vector<std::string> QueueNames();

} // namespace galbures::test
