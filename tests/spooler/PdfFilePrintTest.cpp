// A page written to a PDF file: at true size, at the paper's exact size,
// and within margins a desktop printer prints, so that printed at 100 % it
// loses nothing.

#include "GaugeOnPaper.h"
#include "PdfFilePrintDestination.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "WindowFakes.h"

#include "PageSetup.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace galbures::test {
namespace {

constexpr int kMeasuredAt = 600; // dots per inch of the rasterised file
constexpr double kCentreToleranceMm = 0.05;
constexpr double kPaperSlackMm = 0.01;
constexpr double kInkDarkness = 0.1;

struct MarginCase {
    const char *name;
    std::optional<double> marginMm; // chosen in the set-up dialog; none: not chosen
    double expectedMarginMm;
};

void PrintTo(const MarginCase &c, std::ostream *os) { *os << c.name; }

// The true-size note ends this far above the printable area, or further
// (TrueSizeNoteTest).
constexpr double kNoteClearMm = 0.4;

// How far from the paper's edges the nearest ink below `fromTopMm` lies,
// millimetres: left, top, right, bottom.
QMarginsF InkDistanceFromEdges(const PrintedPage &page, double fromTopMm)
{
    int left = page.widthPx(), top = page.heightPx(), right = -1, bottom = -1;
    for (int y = int(std::ceil(fromTopMm / page.mmPerPx())); y < page.heightPx(); ++y)
        for (int x = 0; x < page.widthPx(); ++x)
            if (page.darkness(x + 0.5, y + 0.5) > kInkDarkness) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const double mm = page.mmPerPx();
    return QMarginsF(left * mm, top * mm, (page.widthPx() - 1 - right) * mm,
                     (page.heightPx() - 1 - bottom) * mm);
}

class PdfFileMarginTest : public ::testing::TestWithParam<MarginCase> { };

TEST_P(PdfFileMarginTest, PrintsTrueSizeWithinItsMarginsOnTheExactPaper)
{
    const MarginCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gauge.pdf"));
    std::optional<QPageLayout> layout;
    if (c.marginMm)
        layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(*c.marginMm, *c.marginMm, *c.marginMm, *c.marginMm),
                             QPageLayout::Millimeter);
    Printer printer;
    printer.setDestination(PdfFilePrintDestination(file, layout));
    const GaugePage gauge = GaugePageOf(printer);

    // Arcs wider and taller than the page: the drawing reaches every margin.
    const std::vector<double> radiiMm = {120, 100, 80, 60, 40, 20};
    SheetParameters sheet;
    FakeInputs inputs(20, 120, 20, true);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();

    const PrintedPage page = PrintedPage::Rasterise(file.toStdString(), kMeasuredAt);
    // A4 as it is, 595.28 x 841.89 points, not whole points.
    EXPECT_NEAR(page.paperWidthMm(), 210.0, kPaperSlackMm);
    EXPECT_NEAR(page.paperHeightMm(), 297.0, kPaperSlackMm);

    // Nothing in the margins but the true-size note, well above the
    // drawing; the widest arcs reach the side margins.
    const QMarginsF ink =
        InkDistanceFromEdges(page, std::max(0.0, c.expectedMarginMm - kNoteClearMm));
    const double pixel = page.mmPerPx();
    for (const double distance : {ink.left(), ink.top(), ink.right(), ink.bottom()}) {
        EXPECT_GE(distance, c.expectedMarginMm - pixel);
    }
    EXPECT_LT(ink.left(), c.expectedMarginMm + 2 * pixel);
    EXPECT_LT(ink.right(), c.expectedMarginMm + 2 * pixel);

    for (std::size_t i = 0; i < radiiMm.size(); ++i) {
        const double radius = radiiMm[i];
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ArcSearch search;
        search.centre = {105.0, c.expectedMarginMm + gauge.arcTopMm(i) + radius};
        search.radius = radius;
        const ArcMeasure m = MeasureArc(page, search);
        ASSERT_GE(m.samples, kMinimumRays) << m;
        EXPECT_NEAR(m.circle.radius, radius, kRadiusToleranceMm) << m;
        EXPECT_NEAR(m.circle.centre.x, 105.0, kCentreToleranceMm) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(PdfFile, PdfFileMarginTest,
                         ::testing::Values(MarginCase{"QuarterInchUnlessChosen", std::nullopt,
                                                      kPdfFileMarginMm},
                                           MarginCase{"ChosenMargins", 12.0, 12.0},
                                           MarginCase{"EdgeToEdgeWhenChosen", 0.0, 0.0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
