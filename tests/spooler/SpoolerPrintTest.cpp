// The print command against the private spooler: what comes out on paper,
// and what the spooler holds after every way a print can fail.

#include "FaultSupport.h"
#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"

#include "DrawingSurface.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetFailure.h"
#include "SheetParameters.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// The fixture's PPD's default paper.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
constexpr double kPaperSizeSlackMm = 0.5; // PPDs round A4 to whole points
// Arcs clipped so much that less than this of their height shows are too
// short to measure a radius on; they are not counted as fitting the page.
constexpr double kMinimumVisibleDepthMm = 5.0;

std::string FileText(const std::string &path)
{
    return fs::exists(path) ? std::to_string(fs::file_size(path)) + " bytes" : "absent";
}

struct SheetCase {
    const char *name;
    std::int32_t minimum, maximum, step;
    bool millimetres;
    std::vector<double> radiiMm; // drawn, largest first
};

void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

std::vector<double> CentimetreRadii(int largest, int smallest)
{
    std::vector<double> radii;
    for (int r = largest; r >= smallest; --r)
        radii.push_back(r * 10.0);
    return radii;
}

class SpoolerPrintTest : public ::testing::TestWithParam<SheetCase> { };

TEST_P(SpoolerPrintTest, ArcsComeOutAtTrueSizeOnTheCentreLine)
{
    const SheetCase &c = GetParam();
    Printer printer;
    const GaugePage gauge = GaugePageOf(printer);
    ASSERT_GT(gauge.labelHalfHeight, 0);

    const std::string printed = DefaultQueueFile();
    fs::remove(printed);
    const std::size_t jobsBefore = CountAllJobs(kDefaultQueue);

    SheetParameters sheet;
    FakeInputs inputs(c.minimum, c.maximum, c.step, c.millimetres);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    EXPECT_FALSE(printer.jobInProgress());

    ASSERT_EQ(CountAllJobs(kDefaultQueue), jobsBefore + 1) << JobList();
    const int job = LatestJobId(kDefaultQueue);
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobList();

    const PrintedPage page = PrintedPage::Rasterise(printed);
    // The queue's default paper. The arcs are still measured on another
    // paper: its margins are the same on both sides too.
    EXPECT_NEAR(page.paperWidthMm(), kA4WidthMm, kPaperSizeSlackMm);
    EXPECT_NEAR(page.paperHeightMm(), kA4HeightMm, kPaperSizeSlackMm);

    // Margins are the same on both sides, so the printable area's centre
    // line is the paper's; the program's own centre is a whole device pixel.
    const double centreXMm = page.paperWidthMm() / 2;
    const double centreToleranceMm = kRadiusToleranceMm + gauge.mmPerPx();
    const double printableBottomMm = page.paperHeightMm() - kFixtureBottomMarginMm;

    int measured = 0;
    for (std::size_t i = 0; i < c.radiiMm.size(); ++i) {
        const double radius = c.radiiMm[i];
        const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(i);
        if (printableBottomMm - topMm < kMinimumVisibleDepthMm)
            break;
        ++measured;

        ArcSearch search;
        search.centre = {centreXMm, topMm + radius};
        search.radius = radius;
        const ArcMeasure m = MeasureArc(page, search);
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ASSERT_GE(m.samples, kMinimumRays) << m;
        EXPECT_NEAR(m.circle.radius, radius, kRadiusToleranceMm) << m;
        EXPECT_NEAR(m.circle.centre.x, centreXMm, centreToleranceMm) << m;
        EXPECT_NEAR(m.circle.centre.y - m.circle.radius, topMm, centreToleranceMm) << m;
    }
    // The sheets are chosen so that most arcs show on the page.
    EXPECT_GE(measured, int(c.radiiMm.size()) * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(
    PrintedSheets, SpoolerPrintTest,
    ::testing::Values(
        // The window's defaults: every arc is wider than the page and is
        // cut by its sides, the smallest ones by its bottom.
        SheetCase{"Default10To50Cm", 10, 50, 1, false, CentimetreRadii(50, 10)},
        // Whole half circles; 90 is not reached by steps of 20 from 15, so
        // the largest arc drawn is 95 mm.
        SheetCase{"Millimetres15To90By20", 15, 90, 20, true, {95, 75, 55, 35, 15}}),
    [](const auto &info) { return std::string(info.param.name); });

// Ways a job can end before it is handed over. None may leave anything on
// the spooler, not even a cancelled job, nor write the queue's file.
struct AbortCase {
    const char *name;
    std::function<void(Printer &, RecordingNotice &)> run;
    std::string notice; // expected, empty for none
};

void PrintTo(const AbortCase &c, std::ostream *os) { *os << c.name; }

const std::string kSimulatedFailure = "Panne simulée";

class SpoolerAbortTest : public ::testing::TestWithParam<AbortCase> { };

TEST_P(SpoolerAbortTest, LeavesNoJobAtAll)
{
    const AbortCase &c = GetParam();
    const std::string printed = DefaultQueueFile();
    fs::remove(printed);
    const std::size_t jobsBefore = CountAllJobs();

    RecordingNotice notice;
    {
        Printer printer;
        c.run(printer, notice);
    }

    if (!c.notice.empty())
        EXPECT_EQ(notice.texts, std::vector<std::string>{c.notice});
    else
        EXPECT_TRUE(notice.texts.empty());
    EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();
    EXPECT_FALSE(fs::exists(printed)) << FileText(printed);
}

void DrawSomething(Printer &printer)
{
    DrawingSurface &page = printer.pageCanvas();
    page.textOut(100, 100, "Rayon = 1 cm");
    page.arc(0, 200, 2000, 2200, 2000, 1200, 0, 1200);
}

INSTANTIATE_TEST_SUITE_P(Failures, SpoolerAbortTest,
                         ::testing::Values(
                             // A step of 0 fails in the drawing, after the job has begun.
                             AbortCase{"StepZeroThroughPrintCommand",
                                       [](Printer &printer, RecordingNotice &notice) {
                                           SheetParameters sheet;
                                           FakeInputs inputs(10, 50, 0, false);
                                           EXPECT_FALSE(
                                               PrintCommand(printer, sheet, inputs, notice).run());
                                           EXPECT_FALSE(printer.jobInProgress());
                                       },
                                       std::string(kErrorPrefix) + kFloatZeroDivide},
                             AbortCase{"FailureMidPage",
                                       [](Printer &printer, RecordingNotice &notice) {
                                           EXPECT_FALSE(RunGuarded(printer, notice, [&printer] {
                                               printer.beginDocument(printer.takePageSetup());
                                               DrawSomething(printer);
                                               throw SheetFailure(kSimulatedFailure);
                                           }));
                                           EXPECT_FALSE(printer.jobInProgress());
                                       },
                                       "Erreur ! Panne simulée"},
                             AbortCase{"ExplicitAbort",
                                       [](Printer &printer, RecordingNotice &) {
                                           printer.beginDocument(printer.takePageSetup());
                                           DrawSomething(printer);
                                           printer.abort();
                                           EXPECT_FALSE(printer.jobInProgress());
                                       },
                                       ""},
                             AbortCase{"PrinterDestroyedWithJobInProgress",
                                       [](Printer &printer, RecordingNotice &) {
                                           printer.beginDocument(printer.takePageSetup());
                                           DrawSomething(printer);
                                       },
                                       ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// Queues that will not print: the print reports it, and nothing is left
// waiting on the queue to come out later.
struct RefusalCase {
    const char *name;
    void (*makeUnusable)(const std::string &queue);
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Whether the text carries one of the words of the spooler's own English
// reasons; `name`, a queue name, is left out of the search.
bool LooksEnglish(const std::string &text, const std::string &name)
{
    std::string lower = text;
    for (auto at = lower.find(name); !name.empty() && at != std::string::npos;
         at = lower.find(name))
        lower.erase(at, name.size());
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    for (const char *word : {"printer", "accepting", "job", "stopped", "paused", "disabled"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

class SpoolerRefusalTest : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        m_queue = std::string("galbures-") + GetParam().name;
        m_file = QueueFile(m_queue);
        AddFileQueue(m_queue, m_file);
        GetParam().makeUnusable(m_queue);
    }
    void TearDown() override { RemoveQueue(m_queue); }

    std::string m_queue;
    std::string m_file;
};

TEST_P(SpoolerRefusalTest, IsReportedAndNothingIsLeftPrinting)
{
    Printer printer;
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromStdString(m_queue);
    printer.setDestination(destination);

    SheetParameters sheet;
    FakeInputs inputs(10, 20, 1, false);
    RecordingNotice notice;
    EXPECT_FALSE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_FALSE(printer.jobInProgress());

    ASSERT_EQ(notice.texts.size(), 1u);
    const std::string &text = notice.texts.front();
    const std::string prefix = kErrorPrefix;
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    const std::string reason = text.substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(LooksEnglish(reason, m_queue)) << text;

    EXPECT_EQ(CountActiveJobs(m_queue), 0u) << JobList();
    for (const auto &job : AllJobs(m_queue))
        EXPECT_NE(job.state, IPP_JSTATE_COMPLETED) << JobList();
    EXPECT_FALSE(fs::exists(m_file)) << FileText(m_file);
}

INSTANTIATE_TEST_SUITE_P(Queues, SpoolerRefusalTest,
                         ::testing::Values(RefusalCase{"Rejecting", RejectJobs},
                                           RefusalCase{"Disabled", DisableQueue}),
                         [](const auto &info) { return std::string(info.param.name); });

// A zero radius is refused before any job exists.
struct ZeroCase {
    const char *name;
    std::int32_t minimum, maximum;
};

void PrintTo(const ZeroCase &c, std::ostream *os) { *os << c.name; }

class SpoolerZeroRadiusTest : public ::testing::TestWithParam<ZeroCase> { };

TEST_P(SpoolerZeroRadiusTest, IsRefusedWithoutAJob)
{
    const std::size_t jobsBefore = CountAllJobs();
    Printer printer;
    SheetParameters sheet;
    FakeInputs inputs(GetParam().minimum, GetParam().maximum, 1, false);
    RecordingNotice notice;
    EXPECT_FALSE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_EQ(notice.texts, std::vector<std::string>{"Un rayon de 0 est interdit !"});
    EXPECT_FALSE(printer.jobInProgress());
    EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();
}

INSTANTIATE_TEST_SUITE_P(ZeroRadii, SpoolerZeroRadiusTest,
                         ::testing::Values(ZeroCase{"Minimum", 0, 50}, ZeroCase{"Maximum", 10, 0},
                                           // Before the order check.
                                           ZeroCase{"MaximumBelowMinimum", 50, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
