// The built program under a real X server: its window comes up, a print
// typed on its keyboard reaches the private spooler and comes out at true
// size, the preview opens and closes, and closing the main window ends the
// process.

#include "Units.h"
#include "XSession.h"

#include "PrintedPage.h"
#include "QtPrintTo.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"

#include "DrawingSurface.h"
#include "Printer.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <filesystem>
#include <ostream>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture's queue: A4 with 36 pt margins at the top and the bottom,
// the same on the left and the right.
constexpr double kTopMarginMm = 36 * kMillimetresPerPoint;
constexpr double kBottomMarginMm = kTopMarginMm;
// Arcs of which less than this shows above the bottom margin are too short
// to measure.
constexpr double kMinimumVisibleDepthMm = 5.0;
// The window's defaults: 50 cm down to 10 cm by 1 cm.
constexpr int kLargestCm = 50;
constexpr int kSmallestCm = 10;

const auto kWindowLimit = 20s;
const QString kPreviewTitle = QStringLiteral("Galbures - Aperçu avant impression");

// Label half-height on the queue's page, device pixels: the vertical
// spacing of the arcs is four of it.
std::int32_t LabelHalfHeight()
{
    Printer printer;
    printer.beginDocument(printer.takePageSetup());
    const std::int32_t h = printer.pageCanvas().textHeight("T") / 2;
    printer.abort();
    return h;
}

int WaitForNewJob(int after, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const int latest = LatestJobId(kDefaultQueue);
        if (latest > after)
            return latest;
        QThread::msleep(100);
    }
    return 0;
}

TEST(Program, PrintsFromItsWindowAtTrueSizeAndEndsWhenClosed)
{
    const std::string printed = DefaultQueueFile();
    fs::remove(printed);
    const int lastJob = LatestJobId(kDefaultQueue);

    XSession x;
    x.startProgram(QStringLiteral(GALBURES_EXECUTABLE));
    const auto window = x.waitForWindow(QStringLiteral("Galbures"), kWindowLimit);
    ASSERT_TRUE(window) << "no window titled Galbures; visible: "
                        << x.visibleWindowTitles().join(QStringLiteral(" | ")).toStdString() << "\n"
                        << x.programOutput().toStdString();

    // The focus starts in the minimum field: Tab, Tab reaches "Imprimer".
    // Both title properties, as every window manager shows one or the other.
    EXPECT_EQ(x.titlesOf(*window).ewmh, QStringLiteral("Galbures"));
    EXPECT_EQ(x.titlesOf(*window).icccm, QStringLiteral("Galbures"));

    x.focus(*window);
    x.pressKeys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});

    const int job = WaitForNewJob(lastJob, 30s);
    ASSERT_NE(job, 0) << "no job reached the spooler; visible windows: "
                      << x.visibleWindowTitles().join(QStringLiteral(" | ")).toStdString() << "\n"
                      << x.programOutput().toStdString();
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED);

    // The arcs, where the program puts them: centred, each top four label
    // half-heights below the previous one.
    const int dpi = Printer().takePageSetup().resolution;
    const double mmPerDevicePx = kMillimetresPerInch / dpi;
    const std::int32_t h = LabelHalfHeight();
    ASSERT_GT(h, 0);
    const PrintedPage page = PrintedPage::Rasterise(printed);
    const double centreXMm = page.paperWidthMm() / 2;
    const double bottomMm = page.paperHeightMm() - kBottomMarginMm;
    int measured = 0;
    for (int radiusCm = kLargestCm, i = 1; radiusCm >= kSmallestCm; --radiusCm, ++i) {
        const double topMm = kTopMarginMm + 4.0 * h * i * mmPerDevicePx;
        if (bottomMm - topMm < kMinimumVisibleDepthMm)
            break;
        ArcSearch search;
        search.centre = {centreXMm, topMm + radiusCm * 10.0};
        search.radius = radiusCm * 10.0;
        const ArcMeasure m = MeasureArc(page, search);
        SCOPED_TRACE("arc of " + std::to_string(radiusCm) + " cm");
        ASSERT_GE(m.samples, kMinimumRays) << m;
        EXPECT_NEAR(m.circle.radius, radiusCm * 10.0, kRadiusToleranceMm) << m;
        ++measured;
    }
    EXPECT_GE(measured, (kLargestCm - kSmallestCm) / 2);

    // From "Imprimer", three more Tabs reach "Aperçu avant impression".
    x.pressKeys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                 QStringLiteral("space")});
    const auto preview = x.waitForWindow(kPreviewTitle, kWindowLimit);
    ASSERT_TRUE(preview) << "no preview window; visible: "
                         << x.visibleWindowTitles().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(x.titlesOf(*preview).ewmh, kPreviewTitle);
    EXPECT_EQ(x.titlesOf(*preview).icccm, kPreviewTitle);
    x.close(*preview);
    for (int i = 0; i < 50 && x.isViewable(*preview); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(x.isViewable(*preview)) << "the preview did not close";
    ASSERT_EQ(x.program().state(), QProcess::Running);

    x.close(*window);
    ASSERT_TRUE(x.waitForProgramEnd(10s)) << "the program did not end when its window closed";
    EXPECT_EQ(x.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(x.program().exitCode(), 0) << x.programOutput().toStdString();
    // One print, one job: the preview sends nothing to the spooler.
    EXPECT_EQ(LatestJobId(kDefaultQueue), job);
}

} // namespace
} // namespace galbures::test
