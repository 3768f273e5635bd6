// Queue names as the spooler takes them: the user's default named with an
// instance or in another case, a name with characters a path cannot carry,
// and the default queue a printer keeps once it has printed on it while the
// system's default changes.

#include "FaultSupport.h"
#include "SpoolerSupport.h"

#include "cups/CupsQueue.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "QueueFacts.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace galbures::test {
namespace {

const char *const kOtherQueue = "galbures-other";

// LPDEST for the life of one test, then unset as every test starts.
class UserDefault {
public:
    explicit UserDefault(const std::string &value) { ::setenv("LPDEST", value.c_str(), 1); }
    ~UserDefault() { ::unsetenv("LPDEST"); }
};

class QueueNameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddFileQueue(kOtherQueue, QueueFile(kOtherQueue)); }
    static void TearDownTestSuite() { RemoveQueue(kOtherQueue); }
    void TearDown() override { SetDefaultQueue(kDefaultQueue); }
};

struct LpdestRow {
    const char *name;
    const char *lpdest;
    const char *printsOn; // none: refused with the failure
    const char *failure;
};

void PrintTo(const LpdestRow &row, std::ostream *os) { *os << row.name; }

class UserDefaultNameTest : public QueueNameTest,
                            public ::testing::WithParamInterface<LpdestRow> { };

TEST_P(UserDefaultNameTest, PrintsWhereTheSpoolerWouldAndListsItFirst)
{
    const LpdestRow &row = GetParam();
    const UserDefault lpdest(row.lpdest);
    const int defaultJobs = LatestJobId(kDefaultQueue);
    const int otherJobs = LatestJobId(kOtherQueue);
    Printer printer;
    RecordingNotice notice;
    const bool printed = PrintSheet(printer, notice);
    const std::vector<QueueEntry> queues = ListQueues();
    ASSERT_FALSE(queues.empty());

    if (!row.printsOn) {
        EXPECT_FALSE(printed);
        EXPECT_EQ(notice.texts, std::vector<std::string>{std::string(kErrorPrefix) + row.failure});
        EXPECT_EQ(LatestJobId(kDefaultQueue), defaultJobs);
        EXPECT_EQ(LatestJobId(kOtherQueue), otherJobs);
        // The spooler's default is not the user's: no queue is marked.
        for (const QueueEntry &queue : queues)
            EXPECT_FALSE(queue.isDefault) << queue.name.toStdString();
        return;
    }
    ASSERT_TRUE(printed) << ::testing::PrintToString(notice.texts);
    const int job = LatestJobId(row.printsOn);
    EXPECT_GT(job, row.printsOn == std::string(kOtherQueue) ? otherJobs : defaultJobs);
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobList();
    EXPECT_EQ(printer.nextDestination().name, QString::fromUtf8(row.printsOn));
    EXPECT_EQ(queues.front().name, QString::fromUtf8(row.printsOn));
    EXPECT_TRUE(queues.front().isDefault);
    EXPECT_EQ(std::count_if(queues.begin(), queues.end(),
                            [](const QueueEntry &q) { return q.isDefault; }),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UserDefaultNameTest,
    ::testing::Values(LpdestRow{"InstanceOfAQueue", "galbures-other/deux", kOtherQueue, nullptr},
                      LpdestRow{"OtherCase", "GALBURES-Other", kOtherQueue, nullptr},
                      LpdestRow{"InstanceInOtherCase", "Galbures-OTHER/Deux", kOtherQueue, nullptr},
                      LpdestRow{"MissingQueue", "galbures-missing", nullptr, kInvalidPrinter},
                      // ".." is a path the spooler turns away before looking for a queue.
                      LpdestRow{"NameTheSpoolerRefuses", "../galbures", nullptr, kInvalidPrinter}),
    [](const auto &info) { return std::string(info.param.name); });

// Characters such as "<" are taken in a queue's name by lpadmin; the
// printer reaches such a queue and reports a refused name as an invalid
// printer, never as a spooler that does not answer.
TEST_F(QueueNameTest, NamesWithCharactersAPathCannotCarry)
{
    const std::string queue = "galbures<lt>";
    AddFileQueue(queue, QueueFile("galbures-lt"));
    const QueueFacts facts = ReadQueueFacts(QString::fromStdString(queue));
    EXPECT_EQ(facts.name, QString::fromStdString(queue));
    Printer printer;
    ChooseQueue(printer, queue);
    ASSERT_NO_FATAL_FAILURE(PrintAndExpectPage(printer, queue, QueueFile("galbures-lt")));
    RemoveQueue(queue);

    for (const char *refused : {"..", "."}) {
        SCOPED_TRACE(refused);
        Printer other;
        ChooseQueue(other, refused);
        RecordingNotice notice;
        EXPECT_FALSE(PrintSheet(other, notice));
        EXPECT_EQ(notice.texts,
                  std::vector<std::string>{std::string(kErrorPrefix) + kInvalidPrinter});
    }
}

// The default queue a printer has printed on stays its destination, and
// the one the set-up dialog opens on, when the system's default changes; a
// printer that has not printed yet takes the new default.
TEST_F(QueueNameTest, TheDefaultQueuePrintedOnIsKeptWhenTheSystemDefaultChanges)
{
    Printer printer;
    EXPECT_EQ(printer.nextDestination().name, QString()) << "known before any question";
    RecordingNotice notice;
    ASSERT_TRUE(PrintSheet(printer, notice)) << ::testing::PrintToString(notice.texts);
    ASSERT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED) << JobList();
    EXPECT_EQ(printer.nextDestination().kind, PrintDestination::Kind::DefaultQueue);
    EXPECT_EQ(printer.nextDestination().name, QString::fromUtf8(kDefaultQueue));

    SetDefaultQueue(kOtherQueue);
    const int otherJobs = LatestJobId(kOtherQueue);
    const int defaultJobs = LatestJobId(kDefaultQueue);
    ASSERT_TRUE(PrintSheet(printer, notice)) << ::testing::PrintToString(notice.texts);
    EXPECT_GT(LatestJobId(kDefaultQueue), defaultJobs);
    EXPECT_EQ(LatestJobId(kOtherQueue), otherJobs) << "followed the new system default";
    EXPECT_EQ(printer.nextDestination().name, QString::fromUtf8(kDefaultQueue));
    EXPECT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED) << JobList();

    Printer fresh;
    ASSERT_TRUE(PrintSheet(fresh, notice)) << ::testing::PrintToString(notice.texts);
    EXPECT_GT(LatestJobId(kOtherQueue), otherJobs);
    EXPECT_EQ(fresh.nextDestination().name, QString::fromUtf8(kOtherQueue));
    EXPECT_EQ(WaitForJobEnd(LatestJobId(kOtherQueue)), IPP_JSTATE_COMPLETED) << JobList();
}

} // namespace
} // namespace galbures::test
