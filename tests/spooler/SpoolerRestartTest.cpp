// The spooler stops between two prints. The commands must say so within
// moments, not wait on it, and print again once the same spooler is back on
// the same socket. Runs on a spooler of its own, which it stops itself.

#include "FaultSupport.h"
#include "SubmissionHook.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterFailure.h"

#include <QString>
#include <QStringList>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <tuple>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// No speed goal: a bound that tells a report from a hang.
constexpr std::chrono::seconds kReportBound(10);
constexpr std::chrono::seconds kStopWait(10);
// How long a woken spooler is watched for a job it may queue.
constexpr std::chrono::seconds kWakeLook(3);
// What the printer layer says when the spooler does not answer.
const std::string kSpoolerDownNotice = "Erreur ! Le service d'impression ne répond pas";

struct StopCase {
    const char *name;
    int signal;
};

struct DestinationCase {
    const char *name;
    PrintDestination::Kind kind;
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }
void PrintTo(const DestinationCase &c, std::ostream *os) { *os << c.name; }

// Whether anything accepts connections on the spooler's socket. A frozen
// spooler still does: the system queues them for it.
bool SocketAccepts()
{
    const std::string path = SpoolerSocket();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool accepted =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

pid_t SpoolerPid()
{
    std::ifstream in(SpoolerDir() + "/cupsd.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stops the spooler and brings it back, by a signal: SIGSTOP freezes it,
// the others end it.
class StopsSpooler {
protected:
    void ResumeIfStopped()
    {
        if (m_stoppedWith != 0)
            Resume();
    }

    void Stop(int signal)
    {
        const pid_t pid = SpoolerPid();
        ASSERT_GT(pid, 0) << "no cupsd.pid in " << SpoolerDir();
        ASSERT_EQ(::kill(pid, signal), 0) << std::strerror(errno);
        m_stoppedWith = signal;
        if (signal == SIGSTOP)
            return;
        const auto start = std::chrono::steady_clock::now();
        while (SocketAccepts()) {
            ASSERT_LT(SecondsSince(start), kStopWait.count()) << "cupsd is still listening";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void Resume()
    {
        const int signal = m_stoppedWith;
        m_stoppedWith = 0;
        if (signal == SIGSTOP) {
            ASSERT_EQ(::kill(SpoolerPid(), SIGCONT), 0) << std::strerror(errno);
            return;
        }
        const char *script = std::getenv("GALBURES_SPOOLER_SCRIPT");
        ASSERT_TRUE(script && *script) << "GALBURES_SPOOLER_SCRIPT is not set";
        ToolOptions options;
        options.timeoutMs = 30000;
        const ToolRun resume = TryTool(QStringLiteral("sh"),
                                       {QString::fromLocal8Bit(script), QStringLiteral("resume"),
                                        QString::fromStdString(SpoolerDir())},
                                       options);
        ASSERT_TRUE(resume.ok()) << resume.report();
    }

    int m_stoppedWith = 0;
};

class SpoolerRestartTest : public ::testing::TestWithParam<std::tuple<StopCase, DestinationCase>>,
                           protected StopsSpooler {
protected:
    void TearDown() override { ResumeIfStopped(); }
};

TEST_P(SpoolerRestartTest, CommandsReportAtOnceAndPrintAgainOnceBack)
{
    const auto &[stop, target] = GetParam();
    Printer printer;
    PrintDestination destination;
    destination.kind = target.kind;
    if (target.kind == PrintDestination::Kind::Queue)
        destination.name = QString::fromUtf8(kDefaultQueue);
    printer.setDestination(destination);
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, kDefaultQueue, DefaultQueueFile()));
    const std::size_t jobsBefore = CountAllJobs();

    ASSERT_NO_FATAL_FAILURE(Stop(stop.signal));
    struct Command {
        const char *name;
        void (*run)(Printer &, RecordingNotice &);
    };
    const Command commands[] = {
        {"print", [](Printer &p, RecordingNotice &notice) { EXPECT_FALSE(PrintSheet(p, notice)); }},
        {"preview", ShowPreview},
    };
    for (const Command &command : commands) {
        SCOPED_TRACE(command.name);
        RecordingNotice notice;
        const auto start = std::chrono::steady_clock::now();
        command.run(printer, notice);
        const double seconds = SecondsSince(start);
        std::cout << "[ figure   ] " << stop.name << " spooler, " << target.name << ", "
                  << command.name << ": reported in " << seconds << " s\n";
        EXPECT_LT(seconds, double(kReportBound.count()));
        EXPECT_EQ(notice.texts, std::vector<std::string>{kSpoolerDownNotice});
        EXPECT_FALSE(printer.jobInProgress());
    }

    ASSERT_NO_FATAL_FAILURE(Resume());
    // Nothing of the failed print was kept for later.
    EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, kDefaultQueue, DefaultQueueFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SpoolerRestartTest,
    ::testing::Combine(
        ::testing::Values(StopCase{"Terminated", SIGTERM}, StopCase{"Killed", SIGKILL},
                          // Alive but not answering.
                          StopCase{"Frozen", SIGSTOP}),
        ::testing::Values(DestinationCase{"ChosenQueue", PrintDestination::Kind::Queue},
                          DestinationCase{"DefaultQueue", PrintDestination::Kind::DefaultQueue})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// --- The spooler freezes as a job goes out ------------------------------------

class SpoolerFrozenJobTest : public ::testing::Test, protected StopsSpooler {
protected:
    void TearDown() override
    {
        BeforeNextDocument(nullptr);
        ResumeIfStopped();
        SetJobAnswerWait(m_ownWait);
    }

    // A short wait for the job's answer, so that the test does not take a
    // minute; the spooler stays frozen longer.
    const std::chrono::milliseconds m_ownWait = SetJobAnswerWait(std::chrono::milliseconds(1000));
};

// The job is created, then its document goes out to a spooler that takes
// no more: the system holds it for the spooler, which may take it when it
// wakes. Nothing can be asked of it meanwhile, so the user must read
// neither that the job failed nor that it was cancelled, but that it may
// print; and it prints once at most. A job whose page the woken spooler did
// not take stays held, and prints nothing.
TEST_F(SpoolerFrozenJobTest, IsSaidToMayPrintAndPrintsAtMostOnceWhenTheSpoolerWakes)
{
    Printer printer;
    ChooseQueue(printer, kDefaultQueue);
    const int latestBefore = LatestJobId(kDefaultQueue);
    bool frozen = false;
    BeforeNextDocument([&](const std::string &) {
        Stop(SIGSTOP);
        frozen = true;
    });

    RecordingNotice notice;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PrintSheet(printer, notice));
    std::cout << "[ figure   ] frozen as the job went out: reported in " << SecondsSince(start)
              << " s\n";
    ASSERT_TRUE(frozen) << "the print never reached the spooler";
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) + kJobMayHavePrinted});
    EXPECT_FALSE(printer.jobInProgress());

    ASSERT_NO_FATAL_FAILURE(Resume());
    // The woken spooler takes up what waited for it at once.
    const auto woken = std::chrono::steady_clock::now();
    const auto newJobs = [&] {
        std::vector<JobInfo> jobs;
        for (const JobInfo &job : AllJobs(kDefaultQueue))
            if (job.id > latestBefore)
                jobs.push_back(job);
        return jobs;
    };
    const auto settled = [&] {
        const std::vector<JobInfo> jobs = newJobs();
        return !jobs.empty() && std::none_of(jobs.begin(), jobs.end(), [](const JobInfo &job) {
            return job.state == IPP_JSTATE_PENDING || job.state == IPP_JSTATE_PROCESSING;
        });
    };
    while (!settled() && SecondsSince(woken) < kWakeLook.count())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::size_t queued = 0;
    for (const JobInfo &job : newJobs()) {
        if (job.state == IPP_JSTATE_HELD)
            continue; // its page never came in: nothing of it prints
        ++queued;
        EXPECT_EQ(WaitForJobEnd(job.id), IPP_JSTATE_COMPLETED);
    }
    std::cout << "[ figure   ] jobs the woken spooler queued: " << queued << "\n";
    EXPECT_LE(queued, 1u) << JobList();
}

} // namespace
} // namespace galbures::test
