// The print command on driverless IPP Everywhere printers that take only PWG
// raster: the spooler's own filters turn the page into raster at the
// printer's resolution, and the arcs are measured in the raster the printer
// received.

#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "PwgRaster.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "Units.h"
#include "WindowFakes.h"

#include "DrawingSurface.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// The fixture printers' hardware margins, millimetres.
const QMarginsF kHardwareMarginsMm(5.0, 4.0, 5.0, 6.0);
const QMarginsF kUnevenMarginsMm(6.0, 4.0, 3.0, 12.0);
// The arcs' centre line against the printable area's centre.
constexpr double kCentreToleranceMm = 0.05;
constexpr double kMarginSlackMm = 0.01;
// Beyond the half device pixel a raster may place a stroke off.
constexpr double kRasterSlackMm = 0.02;
// Qt's PDF places the printable area's origin on whole points of the
// margins, up to half a point from the printer's own.
constexpr double kPdfMarginRoundingMm = kMillimetresPerPoint / 2;

struct DriverlessCase {
    const char *name;
    const char *queue;
    int dotsPerInch;
    std::optional<QPageSize::PageSizeId> paper; // none: the queue's default, A4
    double paperWidthMm;
    double paperHeightMm;
    QMarginsF marginsMm = kHardwareMarginsMm;
};

void PrintTo(const DriverlessCase &c, std::ostream *os) { *os << c.name; }

// What the printer received: the one raster in its spool folder.
std::string ReceivedRaster(const fs::path &spool)
{
    std::vector<fs::path> rasters;
    for (const auto &entry : fs::directory_iterator(spool))
        if (entry.path().extension() == ".pwg")
            rasters.push_back(entry.path());
    if (rasters.size() != 1)
        throw std::runtime_error(std::to_string(rasters.size()) + " rasters in " + spool.string());
    return rasters.front().string();
}

// The printer aimed at the case's queue, on the case's paper.
void AimAt(Printer &printer, const DriverlessCase &c)
{
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromLatin1(c.queue);
    if (c.paper)
        destination.layout = QPageLayout(QPageSize(*c.paper), QPageLayout::Portrait, c.marginsMm,
                                         QPageLayout::Millimeter);
    printer.setDestination(destination);
}

// The sheet of `inputs` printed on the case's queue: the raster the printer
// received, or none after a failure reported here.
std::optional<PrintedPage> PrintAndReceive(Printer &printer, const DriverlessCase &c,
                                           const FakeInputs &inputs)
{
    const fs::path spool = fs::path(SpoolerDir()) / "ippeve" / c.queue;
    for (const auto &entry : fs::directory_iterator(spool))
        fs::remove(entry.path());
    SheetParameters sheet;
    RecordingNotice notice;
    const bool printed = PrintCommand(printer, sheet, inputs, notice).run();
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    if (!printed)
        return std::nullopt;
    const int job = LatestJobId(c.queue);
    const auto end = WaitForJobEnd(job);
    EXPECT_EQ(end, IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    if (end != IPP_JSTATE_COMPLETED)
        return std::nullopt;
    return ReadPwgRaster(ReceivedRaster(spool));
}

class DriverlessPrintTest : public ::testing::TestWithParam<DriverlessCase> { };

TEST_P(DriverlessPrintTest, ArcsInTheReceivedRasterAreTrueWithinHalfADevicePixel)
{
    const DriverlessCase &c = GetParam();
    Printer printer;
    AimAt(printer, c);

    ASSERT_EQ(printer.takePageSetup().resolution, c.dotsPerInch);
    const QMarginsF margins = printer.takePageSetup().layout.margins(QPageLayout::Millimeter);
    EXPECT_NEAR(margins.left(), c.marginsMm.left(), kMarginSlackMm);
    EXPECT_NEAR(margins.top(), c.marginsMm.top(), kMarginSlackMm);
    EXPECT_NEAR(margins.right(), c.marginsMm.right(), kMarginSlackMm);
    EXPECT_NEAR(margins.bottom(), c.marginsMm.bottom(), kMarginSlackMm);

    const GaugePage gauge = GaugePageOf(printer);

    // Whole half circles; 95 mm is the largest, 90 not being reached by 20s.
    const std::vector<double> radiiMm = {95, 75, 55, 35, 15};
    const std::optional<PrintedPage> received =
        PrintAndReceive(printer, c, FakeInputs(15, 90, 20, true));
    ASSERT_TRUE(received);
    const PrintedPage &page = *received;
    ASSERT_EQ(page.dotsPerInch(), c.dotsPerInch);
    const double mmPerDevicePx = kMillimetresPerInch / c.dotsPerInch;
    // The paper chosen, whole: the raster covers it to within a pixel.
    EXPECT_NEAR(page.paperWidthMm(), c.paperWidthMm, mmPerDevicePx);
    EXPECT_NEAR(page.paperHeightMm(), c.paperHeightMm, mmPerDevicePx);

    const double toleranceMm = mmPerDevicePx / 2 + kRasterSlackMm;
    // The printable area's own centre, whatever its margins.
    const double centreXMm =
        c.marginsMm.left() + (c.paperWidthMm - c.marginsMm.left() - c.marginsMm.right()) / 2;
    for (std::size_t i = 0; i < radiiMm.size(); ++i) {
        const double radius = radiiMm[i];
        const double topMm = c.marginsMm.top() + gauge.arcTopMm(i);
        ArcSearch search;
        search.centre = {centreXMm, topMm + radius};
        search.radius = radius;
        const ArcMeasure m = MeasureArc(page, search);
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ASSERT_GE(m.samples, kMinimumRays) << m;
        EXPECT_NEAR(m.circle.radius, radius, toleranceMm) << m;
        // Placed on the printable area, to within the page's rounding.
        const double placeToleranceMm = toleranceMm + mmPerDevicePx + kPdfMarginRoundingMm;
        EXPECT_NEAR(m.circle.centre.x, centreXMm, kCentreToleranceMm) << m;
        EXPECT_NEAR(m.circle.centre.y - m.circle.radius, topMm, placeToleranceMm) << m;
        RecordProperty("centre_offset_um_" + std::to_string(int(radius)),
                       std::to_string(int(std::lround((m.circle.centre.x - centreXMm) * 1000))));
        RecordProperty("radius_error_um_" + std::to_string(int(radius)),
                       std::to_string(int(std::lround((m.circle.radius - radius) * 1000))));
    }
}

// A sheet whose arcs and labels run past every edge of the page: no pixel
// the printer received that lies even partly in its margins holds ink.
TEST_P(DriverlessPrintTest, NoInkReachesThePrintersMargins)
{
    const DriverlessCase &c = GetParam();
    Printer printer;
    AimAt(printer, c);
    // Radii from 5 mm to 400 mm in steps of 3: domes wider and taller than
    // the page, and a column of labels far below its bottom.
    const std::optional<PrintedPage> received =
        PrintAndReceive(printer, c, FakeInputs(5, 400, 3, true));
    ASSERT_TRUE(received);
    const PrintedPage &page = *received;

    const double pxPerMm = page.dotsPerInch() / kMillimetresPerInch;
    // The printable area in the raster's pixels: pixel (x, y) covers
    // [x, x + 1) x [y, y + 1) and is inside only when wholly inside.
    const double left = c.marginsMm.left() * pxPerMm;
    const double top = c.marginsMm.top() * pxPerMm;
    const double right = (c.paperWidthMm - c.marginsMm.right()) * pxPerMm;
    const double bottom = (c.paperHeightMm - c.marginsMm.bottom()) * pxPerMm;
    int inkInside = 0, inkOutside = 0;
    std::string firstOutside;
    for (int y = 0; y < page.heightPx(); ++y)
        for (int x = 0; x < page.widthPx(); ++x) {
            if (page.darkness(x + 0.5, y + 0.5) <= 0)
                continue;
            if (x >= left && x + 1 <= right && y >= top && y + 1 <= bottom)
                ++inkInside;
            else if (inkOutside++ == 0)
                firstOutside = std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_GT(inkInside, 1000);
    EXPECT_EQ(inkOutside, 0) << "first at pixel " << firstOutside << "; printable from " << left
                             << ", " << top << " to " << right << ", " << bottom;
}

INSTANTIATE_TEST_SUITE_P(
    Driverless, DriverlessPrintTest,
    ::testing::Values(
        DriverlessCase{"A4At600Dpi", "ippeve600", 600, std::nullopt, 210.0, 297.0},
        DriverlessCase{"LetterAt600Dpi", "ippeve600", 600, QPageSize::Letter, 215.9, 279.4},
        DriverlessCase{"A4At300Dpi", "ippeve300", 300, std::nullopt, 210.0, 297.0},
        DriverlessCase{"LetterAt300Dpi", "ippeve300", 300, QPageSize::Letter, 215.9, 279.4},
        DriverlessCase{"A4WithUnevenMargins", "ippeveuneven", 300, QPageSize::A4, 210.0, 297.0,
                       kUnevenMarginsMm},
        DriverlessCase{"LetterWithUnevenMargins", "ippeveuneven", 300, QPageSize::Letter, 215.9,
                       279.4, kUnevenMarginsMm}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
