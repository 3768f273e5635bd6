// How many requests each command sends to the spooler, counted by the CUPS
// layer's own hook. A print asks for the page set-up (the queue's attributes,
// then its driver's PPD), hands the job over in two steps (the job, then its
// page) and then confirms the queue did not stop as the job came (the
// spooler's answer to the job does not tell);
// a preview asks for the page set-up only.

#include "FaultSupport.h"
#include "PdfFilePrintDestination.h"

#include "PrintCommand.h"
#include "Printer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

namespace galbures::test {
namespace {

constexpr std::uint64_t kSetUpRequests = 2;
constexpr std::uint64_t kPrintRequests = kSetUpRequests + 3;
constexpr std::uint64_t kPreviewRequests = kSetUpRequests;

struct CountCase {
    const char *name;
    PrintDestination::Kind kind;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class RequestCountTest : public ::testing::TestWithParam<CountCase> { };

// The first command of a printer asks for the default queue by the same
// single request, so it costs no more than the later ones.
TEST_P(RequestCountTest, PrintAndPreviewCostTheirFixedNumberOfRequests)
{
    Printer printer;
    PrintDestination destination;
    destination.kind = GetParam().kind;
    if (destination.kind == PrintDestination::Kind::Queue)
        destination.name = QString::fromUtf8(kDefaultQueue);
    printer.setDestination(destination);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RecordingNotice notice;
        EXPECT_EQ(RequestsOf([&] { ShowPreview(printer, notice); }), kPreviewRequests);
        const std::size_t jobsBefore = CountAllJobs(kDefaultQueue);
        EXPECT_EQ(RequestsOf([&] { EXPECT_TRUE(PrintSheet(printer, notice)); }), kPrintRequests);
        EXPECT_EQ(notice.texts, std::vector<std::string>{});
        ASSERT_EQ(CountAllJobs(kDefaultQueue), jobsBefore + 1) << JobList();
        ASSERT_EQ(WaitForJobEnd(LatestJobId(kDefaultQueue)), IPP_JSTATE_COMPLETED) << JobList();
    }
}

INSTANTIATE_TEST_SUITE_P(RequestCounts, RequestCountTest,
                         ::testing::Values(CountCase{"DefaultQueue",
                                                     PrintDestination::Kind::DefaultQueue},
                                           CountCase{"ChosenQueue", PrintDestination::Kind::Queue}),
                         [](const auto &info) { return std::string(info.param.name); });

// Failures found in the page set-up end the command there: a stopped queue
// after its set-up, a deleted one at its first request.
TEST(RequestCountFailureTest, StoppedDeletedAndRefusedCommandsStopAtTheSetUp)
{
    const std::string queue = "galbures-counted";
    AddFileQueue(queue, QueueFile(queue));
    Printer printer;
    ChooseQueue(printer, queue);

    DisableQueue(queue);
    RecordingNotice stopped;
    EXPECT_EQ(RequestsOf([&] { EXPECT_FALSE(PrintSheet(printer, stopped)); }), kSetUpRequests);
    EXPECT_EQ(stopped.texts.size(), 1u);

    RemoveQueue(queue);
    RecordingNotice deleted;
    EXPECT_EQ(RequestsOf([&] { EXPECT_FALSE(PrintSheet(printer, deleted)); }), 1u);
    EXPECT_EQ(RequestsOf([&] { ShowPreview(printer, deleted); }), 1u);
    EXPECT_EQ(deleted.texts,
              std::vector<std::string>(2, std::string(kErrorPrefix) + kInvalidPrinter));
}

TEST(RequestCountFailureTest, PdfFileNeedsNoSpooler)
{
    Printer printer;
    printer.setDestination(
        PdfFilePrintDestination(QString::fromStdString(SpoolerDir() + "/counted.pdf")));
    RecordingNotice notice;
    EXPECT_EQ(RequestsOf([&] {
                  EXPECT_TRUE(PrintSheet(printer, notice));
                  ShowPreview(printer, notice);
              }),
              0u);
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
}

} // namespace
} // namespace galbures::test
