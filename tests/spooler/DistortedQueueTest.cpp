// The queue that prints like a distorting printer: what a gauge printed on
// it without any correction measures on its "paper".

#include "DistortedQueue.h"
#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "WindowFakes.h"

#include "DrawingSurface.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

TEST(DistortedQueueTest, PrintsCirclesAsEllipsesOnePercentNarrowAndHalfAPercentLong)
{
    const std::string queue = distorted::kQueue;
    const std::string printed = distorted::PrintedFile();
    // Output left by an earlier run could otherwise be measured in place of this job's.
    fs::remove(printed);
    Printer printer;
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromStdString(queue);
    printer.setDestination(destination);
    const GaugePage gauge = GaugePageOf(printer);

    SheetParameters sheet;
    FakeInputs inputs(15, 90, 20, true);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    const int job = LatestJobId(queue);
    // The file is rasterised only after the job has completed; before that it could be absent or
    // half written.
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);

    const PrintedPage page = PrintedPage::Rasterise(printed);
    const double centreXMm = kFixtureSideMarginMm + gauge.centreXMm();
    // Largest first, because the index also picks the arc's top from the gauge.
    const std::vector<double> radiiMm = {95, 75, 55, 35, 15};
    for (std::size_t i = 0; i < radiiMm.size(); ++i) {
        const double radius = radiiMm[i];
        const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(i);
        // Where the printer puts the circle's centre.
        ArcSearch search;
        // The undistorted centre lies one radius below the arc's top. The mapping then moves it: a
        // point 100 mm down the page lands at about 99.01 mm.
        search.centre = distorted::OnPaper({centreXMm, topMm + radius});
        search.radius = radius;
        // The largest arc should come out with half-axes of 94.05 and 95.475 mm, at most 0.95 mm
        // from the nominal 95, so it stays within this value.
        search.window = 1.5;
        const ArcMeasure m = MeasureArc(page, search);
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ASSERT_GE(m.samples, kMinimumRays) << m;
        // A circle would blend the two scales into one radius; the ellipse keeps them apart, so
        // each is checked against its own factor.
        const AxisEllipse e = FitAxisEllipse(m.points);
        EXPECT_NEAR(e.horizontal, radius * distorted::kAcross, kRadiusToleranceMm);
        EXPECT_NEAR(e.vertical, radius * distorted::kAlong, kRadiusToleranceMm);
    }
}

} // namespace
} // namespace galbures::test
