// Pages no command may draw: a paper whose margins leave nothing to print
// on, and a resolution outside the bounds that every path shares. The
// print, the preview and the calibration page each refuse them with a
// French text that says what is wrong, and nothing reaches the queue. A
// resolution chosen on a queue that offers two of one vertical figure goes
// to it exactly as chosen.

#include "FaultSupport.h"
#include "OwnPpd.h"
#include "SpoolerSupport.h"
#include "Units.h"

#include "CalibrationPrint.h"
#include "ChoiceNames.h"
#include "PageSetup.h"
#include "PrintCommand.h"
#include "PrintResolution.h"
#include "Printer.h"
#include "PrinterFailure.h"
#include "SheetFailure.h"

#include <QPageSize>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

constexpr double kPointsPerMm = kPointsPerInch / kMillimetresPerInch;

std::string Error(const QString &text) { return kErrorPrefix + text.toStdString(); }

// Each command once on the printer; the messages they gave, in order.
std::vector<std::string> RunEveryCommand(Printer &printer, bool &anyHandedOver)
{
    RecordingNotice notice;
    anyHandedOver = PrintSheet(printer, notice);
    ShowPreview(printer, notice);
    anyHandedOver = PrintCalibrationPage(printer, notice) || anyHandedOver;
    return notice.texts;
}

// ---- A paper with no printable area ---------------------------------------

struct AreaRow {
    const char *name;
    double widthMm, heightMm;
    const char *imageableArea; // points
    bool printable;
};

void PrintTo(const AreaRow &row, std::ostream *os) { *os << row.name; }

class PrintableAreaTest : public ::testing::TestWithParam<AreaRow> { };

TEST_P(PrintableAreaTest, EveryCommandRefusesAPaperWithNothingToPrintOn)
{
    const AreaRow &row = GetParam();
    const std::string queue = std::string("galbures-area-") + row.name;
    OwnPpd ppd;
    ppd.paper = "Label";
    ppd.widthPt = row.widthMm * kPointsPerMm;
    ppd.heightPt = row.heightMm * kPointsPerMm;
    ppd.imageableArea = row.imageableArea;
    fs::remove(QueueFile(queue));
    AddFileQueue(queue, QueueFile(queue), WriteOwnPpd(queue, ppd));

    Printer printer;
    ChooseQueue(printer, queue);
    bool handedOver = false;
    const std::vector<std::string> texts = RunEveryCommand(printer, handedOver);
    const std::size_t jobs = CountAllJobs(queue);
    for (const JobInfo &job : AllJobs(queue))
        WaitForJobEnd(job.id);
    RemoveQueue(queue);

    if (row.printable) {
        EXPECT_EQ(texts, std::vector<std::string>{});
        EXPECT_TRUE(handedOver);
        EXPECT_EQ(jobs, 2u) << "the gauge and the calibration page";
        return;
    }
    // The paper as the queue's size names it, and the queue.
    const QString paper =
        PaperName(QPageSize(QSizeF(row.widthMm, row.heightMm), QPageSize::Millimeter, QString(),
                            QPageSize::FuzzyMatch));
    const std::string refused =
        Error(FailureText(kNoPrintableArea, paper, QString::fromStdString(queue)));
    EXPECT_EQ(texts, std::vector<std::string>(3, refused));
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(jobs, 0u) << JobList();
}

INSTANTIATE_TEST_SUITE_P(Papers, PrintableAreaTest,
                         ::testing::Values(
                             // A 50 × 30 mm label with 30 mm margins at both sides.
                             AreaRow{"LabelWithWiderMarginsThanItself", 50, 30,
                                     "85.04 0 56.69 85.04", false},
                             AreaRow{"NoImageableArea", 210, 297, "0 0 0 0", false},
                             AreaRow{"CornersReversed", 210, 297, "577.28 805.89 18 36", false},
                             AreaRow{"NoHeightLeft", 210, 297, "18 420 577.28 420", false},
                             // The same label with 20 mm margins: a strip 10 mm wide.
                             AreaRow{"LabelWithANarrowStrip", 50, 30, "56.69 0 85.04 85.04", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A roll far longer than any gauge, at the finest resolution: its side in
// pixels is refused, and the same roll at a lower resolution is drawn.
TEST(PageSizeTest, APageTooLargeInPixelsIsRefusedUntilTheResolutionIsLower)
{
    const std::string queue = "galbures-roll";
    OwnPpd ppd; // 914.4 mm × 6 m
    ppd.paper = "Roll";
    ppd.widthPt = 2592;
    ppd.heightPt = 6000 * kPointsPerMm;
    ppd.imageableArea = "0 0 2592 " + std::to_string(ppd.heightPt);
    ppd.resolutions = {"9600dpi", "1200dpi"};
    ppd.defaultResolution = "9600dpi";
    AddFileQueue(queue, QueueFile(queue), WriteOwnPpd(queue, ppd));

    Printer printer;
    ChooseQueue(printer, queue);
    bool handedOver = false;
    const std::vector<std::string> texts = RunEveryCommand(printer, handedOver);
    const QString paper = PaperName(
        QPageSize(QSizeF(914.4, 6000), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    EXPECT_EQ(texts, std::vector<std::string>(
                         3, Error(FailureText(kPageTooLarge, paper, QString::fromStdString(queue),
                                              QStringLiteral("9600")))));
    EXPECT_FALSE(handedOver);
    EXPECT_EQ(CountAllJobs(queue), 0u) << JobList();

    PrintDestination lower;
    lower.kind = PrintDestination::Kind::Queue;
    lower.name = QString::fromStdString(queue);
    lower.resolution = 1200;
    printer.setDestination(lower);
    // The spooler keeps sizes in hundredths of a millimetre.
    constexpr double kSizeSlackPx = 0.1 / kMillimetresPerInch * 1200;
    EXPECT_NEAR(printer.takePageSetup().pageHeight(), 6000 / kMillimetresPerInch * 1200,
                kSizeSlackPx);
    RemoveQueue(queue);
}

// ---- Resolutions outside the bounds ----------------------------------------

struct BoundRow {
    const char *name;
    int vertical;
    std::optional<int> horizontal;
    bool usable;
    const char *shown; // the resolution as the refusal names it
};

void PrintTo(const BoundRow &row, std::ostream *os) { *os << row.name; }

class ResolutionBoundsTest : public ::testing::TestWithParam<BoundRow> { };

// A chosen resolution is checked where every command takes its page set-up:
// on a queue (whose list it need not be in) and on a PDF file alike.
TEST_P(ResolutionBoundsTest, ChosenResolutionIsDrawnAtOnlyWithinTheBounds)
{
    const BoundRow &row = GetParam();
    const std::string pdf = SpoolerDir() + "/bounds.pdf";
    fs::remove(pdf);
    for (const PrintDestination::Kind kind :
         {PrintDestination::Kind::Queue, PrintDestination::Kind::PdfFile}) {
        SCOPED_TRACE(kind == PrintDestination::Kind::Queue ? "queue" : "PDF file");
        PrintDestination destination;
        destination.kind = kind;
        destination.name = kind == PrintDestination::Kind::Queue ? QString::fromUtf8(kDefaultQueue)
                                                                 : QString::fromStdString(pdf);
        destination.resolution = row.vertical;
        destination.horizontalResolution = row.horizontal;
        Printer printer;
        printer.setDestination(destination);

        // Taken on either; a queue's driver draws only at its own (the
        // default queue's at 300, 600 or 1200 dpi), its current 600 else.
        if (row.usable) {
            const bool drawnByTheDriver = kind == PrintDestination::Kind::PdfFile ||
                                          row.vertical == 300 || row.vertical == 600 ||
                                          row.vertical == 1200;
            EXPECT_EQ(printer.takePageSetup().resolution, drawnByTheDriver ? row.vertical : 600);
            continue;
        }
        const std::size_t jobsBefore = CountAllJobs();
        bool handedOver = false;
        const std::vector<std::string> texts = RunEveryCommand(printer, handedOver);
        const std::string refused = Error(
            FailureText(kResolutionOutOfBounds, QString::fromUtf8(row.shown),
                        QString::number(kLowestResolution), QString::number(kHighestResolution)));
        EXPECT_EQ(texts, std::vector<std::string>(3, refused));
        EXPECT_FALSE(handedOver);
        EXPECT_EQ(CountAllJobs(), jobsBefore) << JobList();
        EXPECT_FALSE(fs::exists(pdf));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, ResolutionBoundsTest,
    ::testing::Values(BoundRow{"OneDpi", 1, std::nullopt, false, "1\u00a0ppp"},
                      BoundRow{"JustBelow", 71, std::nullopt, false, "71\u00a0ppp"},
                      BoundRow{"Lowest", 72, std::nullopt, true, ""},
                      BoundRow{"Highest", 9600, std::nullopt, true, ""},
                      BoundRow{"JustAbove", 9601, std::nullopt, false, "9601\u00a0ppp"},
                      BoundRow{"TenMillion", 10000000, std::nullopt, false, "10000000\u00a0ppp"},
                      BoundRow{"Zero", 0, std::nullopt, false, "0\u00a0ppp"},
                      BoundRow{"Negative", -600, std::nullopt, false, "-600\u00a0ppp"},
                      BoundRow{"HorizontalTooFine", 600, 19200, false, "19200 × 600\u00a0ppp"},
                      BoundRow{"HorizontalTooCoarse", 600, 1, false, "1 × 600\u00a0ppp"},
                      BoundRow{"UnevenWithin", 600, 1200, true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A queue whose own default is outside the bounds: the page is drawn at the
// resolution used for queues that do not say, and none is sent.
TEST(QueueResolutionTest, DefaultOutsideTheBoundsIsDrawnAtTheUnstatedResolution)
{
    for (const char *resolution : {"1dpi", "10000000dpi", "20000x600dpi"}) {
        SCOPED_TRACE(resolution);
        const std::string queue = "galbures-odd-default";
        OwnPpd ppd;
        ppd.resolutions = {resolution};
        ppd.defaultResolution = resolution;
        AddFileQueue(queue, QueueFile(queue), WriteOwnPpd(queue, ppd));
        Printer printer;
        ChooseQueue(printer, queue);
        EXPECT_EQ(printer.takePageSetup().resolution, kUnstatedResolution);
        RecordingNotice notice;
        EXPECT_TRUE(PrintSheet(printer, notice)) << ::testing::PrintToString(notice.texts);
        const int job = LatestJobId(queue);
        ASSERT_NE(job, 0);
        EXPECT_EQ(JobAttributeText(job, "printer-resolution"), "");
        EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobList();
        RemoveQueue(queue);
    }
}

// ---- Two resolutions of one vertical figure ---------------------------------

struct UnevenRow {
    const char *name;
    std::optional<int> vertical;
    std::optional<int> horizontal;
    const char *sent; // printer-resolution of the job, as the spooler writes it; empty: none
};

void PrintTo(const UnevenRow &row, std::ostream *os) { *os << row.name; }

class UnevenResolutionTest : public ::testing::TestWithParam<UnevenRow> { };

TEST_P(UnevenResolutionTest, TheChosenEntryIsSentAsChosen)
{
    const UnevenRow &row = GetParam();
    const std::string queue = "galbures-uneven";
    OwnPpd ppd;
    ppd.resolutions = {"1200x600dpi", "600dpi"};
    ppd.defaultResolution = "1200x600dpi";
    AddFileQueue(queue, QueueFile(queue), WriteOwnPpd(queue, ppd));

    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromStdString(queue);
    destination.resolution = row.vertical;
    destination.horizontalResolution = row.horizontal;
    Printer printer;
    printer.setDestination(destination);
    EXPECT_EQ(printer.takePageSetup().resolution, 600);
    RecordingNotice notice;
    EXPECT_TRUE(PrintSheet(printer, notice)) << ::testing::PrintToString(notice.texts);
    const int job = LatestJobId(queue);
    ASSERT_NE(job, 0);
    EXPECT_EQ(JobAttributeText(job, "printer-resolution"), row.sent);
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobList();
    RemoveQueue(queue);
}

INSTANTIATE_TEST_SUITE_P(
    Uneven, UnevenResolutionTest,
    ::testing::Values(UnevenRow{"SquareByItsVerticalFigure", 600, std::nullopt, "600dpi"},
                      UnevenRow{"SquareByBothFigures", 600, 600, "600dpi"},
                      UnevenRow{"UnevenByBothFigures", 600, 1200, "1200x600dpi"},
                      UnevenRow{"QueueDefaultNotSent", std::nullopt, std::nullopt, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
