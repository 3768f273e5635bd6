// A spooler that is slow to answer a job, or whose answer is lost, through a
// proxy in front of the private spooler. Once the document has gone out the
// spooler may have queued the job: the user must never read that it failed
// while it prints. What the user is told is checked against the spooler's
// own job list.

#include "FaultSupport.h"
#include "RepaintWatch.h"
#include "SpoolerProxy.h"
#include "SubmissionHook.h"

#include "CalibrationPrint.h"
#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterFailure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Longer than the three seconds any other request may take.
constexpr milliseconds kSlowAnswer(6000);
constexpr milliseconds kWindowTick(100);
// A queue whose printer takes this long over each job, so that a job is
// still printing when the program looks for it.
constexpr int kSlowPrinterTenthsOfSecond = 300;

const std::string kCancelledNotice = std::string(kErrorPrefix) + kJobCancelled;
const std::string kMayHavePrintedNotice = std::string(kErrorPrefix) + kJobMayHavePrinted;
const std::string kInProgressNotice = std::string(kErrorPrefix) + kPrintingInProgress;

bool IsActive(int state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
           state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

// Jobs of `queue` that were not there before, by id.
std::vector<JobInfo> NewJobs(const std::string &queue, int latestBefore)
{
    std::vector<JobInfo> jobs;
    for (const JobInfo &job : AllJobs(queue))
        if (job.id > latestBefore)
            jobs.push_back(job);
    return jobs;
}

bool NothingPrintedIn(const std::string &file)
{
    return !fs::exists(file) || fs::file_size(file) == 0;
}

// The queue a second instance of the program prints on (SecondInstance).
constexpr const char *kSecondQueueVariable = "GALBURES_SECOND_QUEUE";

// Ids of the queue's jobs.
std::set<int> JobIds(const std::string &queue)
{
    std::set<int> ids;
    for (const JobInfo &job : AllJobs(queue))
        ids.insert(job.id);
    return ids;
}

// Other people's jobs on the program's queue, sent while its job's answer
// is held: an untitled job from `lp`, as any plain program sends one, then
// a second instance of the program printing straight to the spooler. Their
// ids, and what went wrong making them.
struct OtherJobs {
    std::mutex mutex;
    std::condition_variable sent;
    bool done = false;
    std::vector<int> ids;
    std::vector<std::string> failures;

    // Waits until they have been sent: the program may settle its job first.
    bool waitUntilSent()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return sent.wait_for(lock, std::chrono::seconds(90), [this] { return done; });
    }

    void sendTo(const std::string &queue, const std::string &pdf)
    {
        std::vector<int> made;
        std::vector<std::string> failed;
        const ToolRun lp = TryTool(QStringLiteral("lp"),
                                   {QStringLiteral("-h"), QString::fromStdString(SpoolerSocket()),
                                    QStringLiteral("-d"), QString::fromStdString(queue),
                                    QStringLiteral("-t"), QString(), QString::fromStdString(pdf)});
        static const QRegularExpression requestId(QStringLiteral("request id is \\S+-(\\d+)"));
        const QRegularExpressionMatch id = requestId.match(QString::fromUtf8(lp.out));
        if (lp.ok() && id.hasMatch())
            made.push_back(id.captured(1).toInt());
        else
            failed.push_back("lp: " + lp.report());

        const std::set<int> before = JobIds(queue);
        ToolOptions options;
        options.timeoutMs = 60000;
        options.environment.insert(QString::fromLatin1(kSecondQueueVariable),
                                   QString::fromStdString(queue));
        const ToolRun second =
            TryTool(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                    {QStringLiteral("--gtest_filter=SecondInstance.DISABLED_PrintsOnePage"),
                     QStringLiteral("--gtest_also_run_disabled_tests")},
                    options);
        std::vector<int> added;
        for (int job : JobIds(queue))
            if (!before.count(job))
                added.push_back(job);
        if (second.ok() && added.size() == 1)
            made.push_back(added.front());
        else
            failed.push_back("second instance (" + std::to_string(added.size()) +
                             " jobs): " + second.report());

        const std::lock_guard<std::mutex> lock(mutex);
        ids.insert(ids.end(), made.begin(), made.end());
        failures.insert(failures.end(), failed.begin(), failed.end());
        done = true;
        sent.notify_all();
    }
};

// The second instance of the program, started by OtherJobs: one print of
// the sheet on the queue it is given.
TEST(SecondInstance, DISABLED_PrintsOnePage)
{
    const QString queue = qEnvironmentVariable(kSecondQueueVariable);
    ASSERT_FALSE(queue.isEmpty());
    Printer printer;
    ChooseQueue(printer, queue.toStdString());
    RecordingNotice notice;
    EXPECT_TRUE(PrintSheet(printer, notice));
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
}

// The program's job answers go through a proxy of their own; the tests'
// own look at the spooler goes straight to it.
class JobAnswerTest : public ::testing::Test {
protected:
    // The test's queue goes, with what is left of its jobs.
    ~JobAnswerTest() override
    {
        if (!m_queue.empty()) {
            try {
                RemoveQueue(m_queue);
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
        }
    }

    void TearDown() override
    {
        if (m_replacedWait)
            SetJobAnswerWait(*m_replacedWait);
    }

    // The program's wait for a job's answer, for this test only.
    void SetWait(milliseconds wait) { m_replacedWait = SetJobAnswerWait(wait); }

    // A queue whose printer is slow: its filter takes a while before it
    // passes the page on to the queue's file.
    void MakeSlowQueue(const std::string &name)
    {
        m_queue = name;
        m_file = QueueFile(name);
        fs::remove(m_file);
        const std::string filter = SpoolerDir() + "/" + name + "-filter";
        {
            std::ofstream out(filter);
            // Short sleeps: a cancelled job's filter ends at once.
            out << "#!/bin/sh\ni=0\nwhile [ $i -lt " << kSlowPrinterTenthsOfSecond
                << " ]; do sleep 0.1; i=$((i + 1)); done\nexec cat \"${6:--}\"\n";
        }
        fs::permissions(filter, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        const std::string ppd = SpoolerDir() + "/" + name + ".ppd";
        std::ifstream in(FixturePpd());
        std::ofstream out(ppd);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("*cupsFilter:", 0) == 0)
                line = "*cupsFilter: \"application/vnd.cups-pdf 0 " + filter + "\"";
            out << line << '\n';
        }
        out.close();
        AddFileQueue(name, m_file, ppd);
    }

    void MakeFileQueue(const std::string &name)
    {
        m_queue = name;
        m_file = QueueFile(name);
        fs::remove(m_file);
        AddFileQueue(name, m_file);
    }

    std::optional<milliseconds> m_replacedWait;
    SpoolerProxy m_proxy{SpoolerSocket()};
    std::string m_queue;
    std::string m_file;
};

// --- A slow answer within the wait ------------------------------------------

struct SlowCase {
    const char *name;
    bool (*print)(Printer &, RecordingNotice &);
    milliseconds delay;
};

void PrintTo(const SlowCase &c, std::ostream *os) { *os << c.name; }

class SlowAnswerTest : public JobAnswerTest, public ::testing::WithParamInterface<SlowCase> { };

TEST_P(SlowAnswerTest, PrintsOnceWithoutErrorWhileTheWindowStaysLive)
{
    MakeFileQueue(std::string("galbures-slow-") + GetParam().name);
    m_proxy.setFault({SpoolerProxy::JobAnswer::Delayed, GetParam().delay});
    Printer printer;
    ChooseQueue(printer, m_queue);
    const int latestBefore = LatestJobId(m_queue);

    // The window the user looks at while the job waits.
    QWidget window;
    window.resize(200, 100);
    window.show();
    RepaintWatch watch(window, kWindowTick);

    RecordingNotice notice;
    bool handedOver = false;
    {
        const ThroughProxy through(m_proxy);
        handedOver = GetParam().print(printer, notice);
    }
    watch.stop();

    EXPECT_TRUE(handedOver);
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    EXPECT_EQ(m_proxy.faultedAnswers(), 1) << "the answer was not held back";
    const std::vector<JobInfo> jobs = NewJobs(m_queue, latestBefore);
    ASSERT_EQ(jobs.size(), 1u) << JobList();
    EXPECT_EQ(WaitForJobEnd(jobs.front().id), IPP_JSTATE_COMPLETED);
    EXPECT_FALSE(NothingPrintedIn(m_file));
    std::cout << "[ figure   ] answer held " << GetParam().delay.count() << " ms: " << watch.ticks()
              << " timer ticks, " << watch.paints() << " paints\n";
    // The window's timers and paints went on while the answer was held:
    // at least half of the ticks it would have had.
    const int expectedTicks = static_cast<int>(GetParam().delay / kWindowTick);
    EXPECT_GE(watch.ticks(), expectedTicks / 2);
    EXPECT_GE(watch.paints(), expectedTicks / 2);
}

INSTANTIATE_TEST_SUITE_P(Slow, SlowAnswerTest,
                         ::testing::Values(SlowCase{"Gauge", PrintSheet, kSlowAnswer},
                                           SlowCase{"CalibrationPage",
                                                    [](Printer &printer, RecordingNotice &notice) {
                                                        return PrintCalibrationPage(printer,
                                                                                    notice);
                                                    },
                                                    milliseconds(4000)}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Commands started while a job waits for its answer -----------------------

TEST_F(JobAnswerTest, CommandsStartedWhileAJobWaitsLeaveItAlone)
{
    MakeFileQueue("galbures-waiting");
    m_proxy.setFault({SpoolerProxy::JobAnswer::Delayed, milliseconds(4000)});
    Printer printer;
    ChooseQueue(printer, m_queue);
    // Another window's printer, as the calibration dialog has.
    Printer other;
    ChooseQueue(other, m_queue);
    const int latestBefore = LatestJobId(m_queue);

    RecordingNotice nested;
    RecordingNotice preview;
    bool nestedRan = false;
    bool destinationRefused = false;
    bool waitingJobInProgress = false;
    // Goes before the locals the timer's function uses: a timer that has not
    // fired by then never fires.
    const QObject whileWaiting;
    QTimer::singleShot(milliseconds(500), &whileWaiting, [&] {
        nestedRan = true;
        waitingJobInProgress = printer.jobInProgress();
        EXPECT_FALSE(PrintSheet(printer, nested));
        // The preview makes no job: it shows the waiting job's page set-up.
        ShowPreview(printer, preview);
        EXPECT_FALSE(PrintSheet(other, nested));
        EXPECT_FALSE(PrintCalibrationPage(other, nested));
        try {
            ChooseQueue(printer, kDefaultQueue);
        } catch (const std::exception &error) {
            destinationRefused = error.what() == std::string(kPrintingInProgress);
        }
    });

    RecordingNotice notice;
    bool handedOver = false;
    {
        const ThroughProxy through(m_proxy);
        handedOver = PrintSheet(printer, notice);
    }

    ASSERT_TRUE(nestedRan) << "no event was processed while the job waited";
    EXPECT_TRUE(waitingJobInProgress);
    EXPECT_EQ(nested.texts, std::vector<std::string>(3, kInProgressNotice));
    EXPECT_EQ(preview.texts, std::vector<std::string>{});
    EXPECT_TRUE(destinationRefused);
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    EXPECT_FALSE(printer.jobInProgress());
    const std::vector<JobInfo> jobs = NewJobs(m_queue, latestBefore);
    ASSERT_EQ(jobs.size(), 1u) << JobList();
    EXPECT_EQ(WaitForJobEnd(jobs.front().id), IPP_JSTATE_COMPLETED);
    // Both printers take the next command as usual.
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(other, m_queue, m_file));
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, m_queue, m_file));
}

// --- An answer that never comes ------------------------------------------------

// What the user may be told, and what the spooler must then hold of the job.
enum class Told { Cancelled, MayHavePrinted, Queued, Printed };

struct LostCase {
    const char *name;
    SpoolerProxy::Fault fault;
    bool slowPrinter;
    // The wait the program gives the answer, when not its own.
    std::optional<milliseconds> wait;
    // The job has printed before the answer is lost.
    bool printedFirst;
    Told told;
    // Another job of the same user, with a title, comes to the queue
    // before the answer is lost; it is none of the program's.
    bool otherJobMeanwhile = false;
};

void PrintTo(const LostCase &c, std::ostream *os) { *os << c.name; }

class LostAnswerTest : public JobAnswerTest, public ::testing::WithParamInterface<LostCase> { };

TEST_P(LostAnswerTest, TheUserIsToldWhatBecameOfTheJob)
{
    const LostCase &c = GetParam();
    const std::string queue = std::string("galbures-lost-") + c.name;
    if (c.slowPrinter)
        MakeSlowQueue(queue);
    else
        MakeFileQueue(queue);
    if (c.wait)
        SetWait(*c.wait);
    m_proxy.setFault(c.fault);
    const std::string sentPdf = SpoolerDir() + "/" + queue + "-sent.pdf";
    CopyNextSubmittedFile(sentPdf);
    int otherJob = 0;
    OtherJobs others;
    m_proxy.whileHeld([&] { others.sendTo(m_queue, sentPdf); });
    m_proxy.beforeDrop([&] {
        try {
            if (c.printedFirst)
                for (const JobInfo &job : AllJobs(m_queue))
                    if (IsActive(job.state))
                        WaitForJobEnd(job.id);
            if (c.otherJobMeanwhile) {
                otherJob =
                    cupsPrintFile(m_queue.c_str(), sentPdf.c_str(), "Autre travail", 0, nullptr);
                if (otherJob <= 0)
                    ADD_FAILURE() << "cupsPrintFile: " << cupsLastErrorString();
            }
        } catch (const std::exception &error) {
            ADD_FAILURE() << "before the answer was dropped: " << error.what();
        }
    });
    Printer printer;
    ChooseQueue(printer, m_queue);
    const int latestBefore = LatestJobId(m_queue);

    RecordingNotice notice;
    bool handedOver = false;
    {
        const ThroughProxy through(m_proxy);
        handedOver = PrintSheet(printer, notice);
    }

    EXPECT_EQ(m_proxy.faultedAnswers(), 1) << "the answer was not lost";
    EXPECT_FALSE(printer.jobInProgress());
    std::vector<JobInfo> jobs = NewJobs(m_queue, latestBefore);
    // Other people's jobs are never the program's to cancel or report on.
    ASSERT_TRUE(others.waitUntilSent());
    jobs = NewJobs(m_queue, latestBefore);
    {
        const std::lock_guard<std::mutex> lock(others.mutex);
        EXPECT_EQ(others.failures, std::vector<std::string>{});
        EXPECT_EQ(others.ids.size(), 2u);
        for (int id : others.ids) {
            const auto other = std::find_if(jobs.begin(), jobs.end(),
                                            [&](const JobInfo &job) { return job.id == id; });
            ASSERT_NE(other, jobs.end()) << id << JobList();
            EXPECT_TRUE(IsActive(other->state) || other->state == IPP_JSTATE_COMPLETED)
                << "another's job " << id << " was touched: " << other->state << JobList();
            jobs.erase(other);
        }
    }
    if (c.otherJobMeanwhile) {
        const auto other = std::find_if(jobs.begin(), jobs.end(),
                                        [&](const JobInfo &job) { return job.id == otherJob; });
        ASSERT_NE(other, jobs.end()) << JobList();
        EXPECT_TRUE(IsActive(other->state)) << "the other job was touched: " << other->state;
        jobs.erase(other);
    }
    ASSERT_EQ(jobs.size(), 1u) << "the spooler did not queue the job:" << JobList();
    const int state = jobs.front().state;
    switch (c.told) {
    case Told::Cancelled:
        EXPECT_FALSE(handedOver);
        EXPECT_EQ(notice.texts, std::vector<std::string>{kCancelledNotice});
        EXPECT_EQ(state, IPP_JSTATE_CANCELED);
        EXPECT_TRUE(NothingPrintedIn(m_file));
        break;
    case Told::MayHavePrinted:
        EXPECT_FALSE(handedOver);
        EXPECT_EQ(notice.texts, std::vector<std::string>{kMayHavePrintedNotice});
        EXPECT_TRUE(IsActive(state) || state == IPP_JSTATE_COMPLETED) << state;
        break;
    case Told::Queued:
        EXPECT_TRUE(handedOver);
        EXPECT_EQ(notice.texts, std::vector<std::string>{});
        EXPECT_TRUE(IsActive(state) || state == IPP_JSTATE_COMPLETED) << state;
        break;
    case Told::Printed:
        EXPECT_TRUE(handedOver);
        EXPECT_EQ(notice.texts, std::vector<std::string>{});
        EXPECT_EQ(state, IPP_JSTATE_COMPLETED);
        EXPECT_FALSE(NothingPrintedIn(m_file));
        break;
    }
    // The same printer prints again.
    if (!c.slowPrinter) {
        ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, m_queue, m_file));
    }
}

using Answer = SpoolerProxy::JobAnswer;
constexpr std::nullopt_t kOwnWait = std::nullopt;

INSTANTIATE_TEST_SUITE_P(Lost, LostAnswerTest,
                         ::testing::Values(
                             // The connection drops as the spooler answers; the job is printing,
                             // and is left to print: the spooler has it.
                             LostCase{"DroppedWhilePrinting",
                                      {Answer::Dropped, milliseconds(0)},
                                      true,
                                      kOwnWait,
                                      false,
                                      Told::Queued},
                             // The program's job is the one found, another job of the user's
                             // is no answer.
                             LostCase{"DroppedWithAnotherJobQueued",
                                      {Answer::Dropped, milliseconds(0)},
                                      true,
                                      kOwnWait,
                                      false,
                                      Told::Queued,
                                      true},
                             // The answer comes after the program has stopped waiting: the job
                             // is taken back.
                             LostCase{"LaterThanTheWait",
                                      {Answer::Delayed, milliseconds(5000)},
                                      true,
                                      milliseconds(1500),
                                      false,
                                      Told::Cancelled},
                             // The job has come out of the printer when the connection drops.
                             LostCase{"DroppedAfterPrinting",
                                      {Answer::Dropped, milliseconds(0)},
                                      false,
                                      kOwnWait,
                                      true,
                                      Told::Printed},
                             // The spooler goes as it answers: nothing can be asked of it.
                             LostCase{"DroppedAndSpoolerGone",
                                      {Answer::Dropped, milliseconds(0), true},
                                      true,
                                      kOwnWait,
                                      false,
                                      Told::MayHavePrinted}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Cut off before the document has gone out ------------------------------

// No job can have been queued: the spooler is said not to answer, as when it
// is down, and nothing is left on the queue.
TEST_F(JobAnswerTest, CutOffBeforeTheDocumentIsASpoolerThatDoesNotAnswer)
{
    MakeFileQueue("galbures-cut");
    SpoolerProxy::Fault cut;
    cut.cutRequest = true;
    m_proxy.setFault(cut);
    Printer printer;
    ChooseQueue(printer, m_queue);
    const int latestBefore = LatestJobId(m_queue);
    RecordingNotice notice;
    bool handedOver = true;
    {
        const ThroughProxy through(m_proxy);
        handedOver = PrintSheet(printer, notice);
    }
    EXPECT_EQ(m_proxy.cutRequests(), 1);
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(notice.texts,
              std::vector<std::string>{std::string(kErrorPrefix) + kSpoolerUnavailable});
    EXPECT_FALSE(printer.jobInProgress());
    EXPECT_EQ(NewJobs(m_queue, latestBefore).size(), 0u) << JobList();
    EXPECT_TRUE(NothingPrintedIn(m_file));
}

// --- The preview's job never reaches the spooler ------------------------------

TEST_F(JobAnswerTest, PreviewSendsNoJobWhateverTheSpoolerDoesWithAnswers)
{
    MakeFileQueue("galbures-preview");
    m_proxy.setFault({Answer::Dropped, milliseconds(0)});
    Printer printer;
    ChooseQueue(printer, m_queue);
    const int latestBefore = LatestJobId(m_queue);
    RecordingNotice notice;
    {
        const ThroughProxy through(m_proxy);
        ShowPreview(printer, notice);
    }
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    EXPECT_FALSE(printer.jobInProgress());
    EXPECT_EQ(m_proxy.jobAnswers(), 0);
    EXPECT_EQ(NewJobs(m_queue, latestBefore).size(), 0u) << JobList();
}

// --- The window closed while the answer is awaited ---------------------------

// The user closes the program's last window while the spooler holds back
// the job's answer, longer than the program's wait: the program ends at
// once, and the job, whose page has gone out and which the slow printer is
// still to print, stays with the spooler. Runs the application's own event loop, as the program does.
TEST_F(JobAnswerTest, ClosingTheWindowWhileTheAnswerIsAwaitedLeavesTheJobToPrint)
{
    MakeSlowQueue("galbures-closed");
    constexpr milliseconds kWait(4000);
    SetWait(kWait);
    m_proxy.setFault({Answer::Delayed, milliseconds(10000)});
    Printer printer;
    ChooseQueue(printer, m_queue);
    const int latestBefore = LatestJobId(m_queue);

    QWidget window;
    window.resize(200, 100);
    window.show();
    m_proxy.whileHeld(
        [&window] { QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection); });
    RecordingNotice notice;
    bool handedOver = false;
    bool printed = false;
    QTimer::singleShot(0, [&] {
        const ThroughProxy through(m_proxy);
        handedOver = PrintSheet(printer, notice);
        printed = true;
    });
    QElapsedTimer clock;
    clock.start();
    QApplication::exec();
    const qint64 ended = clock.elapsed();

    ASSERT_TRUE(printed);
    EXPECT_EQ(m_proxy.faultedAnswers(), 1) << "the answer was not held back";
    EXPECT_LT(ended, kWait.count()) << "the program waited on after its window closed";
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    EXPECT_FALSE(printer.jobInProgress());
    const std::vector<JobInfo> jobs = NewJobs(m_queue, latestBefore);
    ASSERT_EQ(jobs.size(), 1u) << JobList();
    // Still printing on the slow printer: the spooler has it, untouched.
    EXPECT_TRUE(IsActive(jobs.front().state)) << JobList();
}

} // namespace
} // namespace galbures::test
