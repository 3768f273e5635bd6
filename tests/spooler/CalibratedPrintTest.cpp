// A calibration on the queue: what the job's PDF holds with one and without,
// and the calibration page as it comes out on paper.

#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "Units.h"
#include "WindowFakes.h"
#include "SubmissionHook.h"

#include "Calibration.h"
#include "CalibrationPage.h"
#include "CalibrationPrint.h"
#include "PageSetup.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cups/cups.h>

// Only std::shared_ptr is used with qpdf here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <set>
#include <iostream>
#include <optional>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// Also the tolerance for the fitted half-axes and centres of the arcs, not just for the bars.
constexpr double kBarToleranceMm = 0.05;

// The first page's content stream, decoded.
std::string PageContent(const std::string &pdfPath)
{
    QPDF pdf;
    pdf.processFile(pdfPath.c_str());
    Pl_Buffer buffer("content");
    QPDFPageDocumentHelper(pdf).getAllPages().at(0).pipeContents(&buffer);
    // Pl_Buffer hands out its data only once finish() has been called; asking earlier throws.
    buffer.finish();
    const auto data = buffer.getBufferSharedPointer();
    // The size is passed explicitly because a content stream may hold zero bytes, at which a plain
    // C string would stop.
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

std::string Subject(const std::string &pdfPath) { return PdfInfoField(pdfPath, "Subject"); }

class CalibratedPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A calibration left on the queue would change the pages printed here, so each test starts
        // without one.
        m_store.erase(QString::fromLatin1(kDefaultQueue));
        m_jobPdf = fs::path(m_scratch.path().toStdString()) / "job.pdf";
    }
    // Runs even when a failed ASSERT ends the test body early, so a calibration stored by a test
    // does not stay on the queue.
    void TearDown() override { m_store.erase(QString::fromLatin1(kDefaultQueue)); }

    // Prints the gauge on the default queue; returns the job's PDF as the
    // program handed it over.
    std::string printGauge(const FakeInputs &inputs = FakeInputs(10, 50, 1, false))
    {
        Printer printer;
        SheetParameters sheet;
        RecordingNotice notice;
        // Must come before run(), which submits the job; set up later, it would miss this file and
        // wait for the next one.
        CopyNextSubmittedFile(m_jobPdf.string());
        EXPECT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
        // The streamed part is evaluated only when the check fails, that is when texts has an
        // element, so front() is not called on an empty list.
        EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
        const int job = LatestJobId(kDefaultQueue);
        EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
        // The job number keeps several prints in one test apart, such as job.pdf.12 and
        // job.pdf.13, and the rename frees job.pdf for the next copy.
        const fs::path kept = m_jobPdf.string() + "." + std::to_string(job);
        fs::rename(m_jobPdf, kept);
        return kept.string();
    }

    CalibrationStore m_store;
    // Deleted with the fixture, so the paths printGauge returns are good only until the test ends.
    QTemporaryDir m_scratch;
    fs::path m_jobPdf;
};

TEST_F(CalibratedPrintTest, WithoutCalibrationThePageIsTheSameDrawingAndNamesNone)
{
    const std::string never = printGauge();
    m_store.store(QString::fromLatin1(kDefaultQueue), Calibration{1.01, 0.995});
    const std::string calibrated = printGauge();
    m_store.erase(QString::fromLatin1(kDefaultQueue));
    const std::string erased = printGauge();

    EXPECT_EQ(PageContent(erased), PageContent(never));
    EXPECT_NE(PageContent(calibrated), PageContent(never));
    EXPECT_EQ(Subject(never), "");
    EXPECT_EQ(Subject(erased), "");
    EXPECT_EQ(Subject(calibrated),
              "Page corrigée par l'étalonnage de l'imprimante, correction appliquée\u00a0: en "
              "travers 101,00\u00a0%, en long 99,50\u00a0%");
}

TEST_F(CalibratedPrintTest, ACalibratedPageIsStretchedAboutThePrintableAreaCentre)
{
    // Stretched both ways, and one way and shrunk the other, both ways round.
    for (const Calibration calibration :
         {Calibration{1.01, 0.995}, Calibration{0.99, 1.012}, Calibration{1.008, 0.994}}) {
        const std::string factors =
            std::to_string(calibration.horizontal) + "_" + std::to_string(calibration.vertical);
        SCOPED_TRACE(factors);
        m_store.store(QString::fromLatin1(kDefaultQueue), calibration);
        Printer printer;
        const GaugePage gauge = GaugePageOf(printer);
        const PrintedPage page = PrintedPage::Rasterise(printGauge(FakeInputs(15, 90, 20, true)));

        const double mmPerPx = gauge.mmPerPx();
        const PointMm centre{kFixtureSideMarginMm + gauge.setup.pageWidth() * mmPerPx / 2,
                             kFixtureTopMarginMm + gauge.setup.pageHeight() * mmPerPx / 2};
        const std::vector<double> radiiMm = {95, 75, 55, 35, 15};
        double worstMm = 0;
        for (std::size_t i = 0; i < radiiMm.size(); ++i) {
            const double radius = radiiMm[i];
            const PointMm drawn{kFixtureSideMarginMm + gauge.centreXMm(),
                                kFixtureTopMarginMm + gauge.arcTopMm(i) + radius};
            ArcSearch search;
            search.centre = {centre.x + (drawn.x - centre.x) * calibration.horizontal,
                             centre.y + (drawn.y - centre.y) * calibration.vertical};
            search.radius = radius;
            search.window = 1.5;
            const ArcMeasure m = MeasureArc(page, search);
            SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
            ASSERT_GE(m.samples, 100) << m;
            const AxisEllipse e = FitAxisEllipse(m.points);
            EXPECT_NEAR(e.horizontal, radius * calibration.horizontal, kBarToleranceMm);
            EXPECT_NEAR(e.vertical, radius * calibration.vertical, kBarToleranceMm);
            EXPECT_NEAR(e.centre.x, search.centre.x, kBarToleranceMm);
            EXPECT_NEAR(e.centre.y, search.centre.y, kBarToleranceMm);
            for (const double error : {e.horizontal - radius * calibration.horizontal,
                                       e.vertical - radius * calibration.vertical,
                                       e.centre.x - search.centre.x, e.centre.y - search.centre.y})
                worstMm = std::max(worstMm, std::abs(error));
        }
        RecordProperty("worst_error_um_" + factors, std::to_string(std::lround(worstMm * 1000)));
    }
}

// Prints the calibration page on the default queue at `dotsPerInch` and
// returns the page as the queue printed it, and its bars.
struct PrintedCalibrationPage {
    std::string file;
    CalibrationBars bars;
};

PrintedCalibrationPage PrintCalibrationPageAt(std::optional<int> dotsPerInch)
{
    const std::string printed = DefaultQueueFile();
    fs::remove(printed);
    Printer printer;
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromLatin1(kDefaultQueue);
    destination.resolution = dotsPerInch;
    printer.setDestination(destination);
    const PageSetup setup = printer.takePageSetup();
    if (dotsPerInch) {
        EXPECT_EQ(setup.resolution, *dotsPerInch);
    }
    RecordingNotice notice;
    EXPECT_TRUE(PrintCalibrationPage(printer, notice));
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    const int job = LatestJobId(kDefaultQueue);
    EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    return {printed, CalibrationBarsFor(setup)};
}

// What a ruler laid on each bar's line reads: its ink end to end, from the
// outer edge of the 0 stroke to the outer edge of the last one.
TEST_F(CalibratedPrintTest, CalibrationPageBarsInkMeasuresTheirNominalLengthsAtEachResolution)
{
    constexpr double kInkToleranceMm = 0.02;
    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const PrintedCalibrationPage printed = PrintCalibrationPageAt(dpi);
        EXPECT_GE(printed.bars.horizontalMm, 150);
        EXPECT_GE(printed.bars.verticalMm, 200);
        const double left = kFixtureSideMarginMm, top = kFixtureTopMarginMm;
        const double line = kCalibrationLineMm, start = kCalibrationStartMm;
        // Rendered finely, and as a printer of that resolution would print it.
        for (const int renderedAt : std::set<int>{1200, dpi}) {
            SCOPED_TRACE("rendered at " + std::to_string(renderedAt) + " dpi");
            const PrintedPage page = PrintedPage::Rasterise(printed.file, renderedAt);
            const InkEnds across =
                InkAlong(page, {0, top + line}, {page.paperWidthMm(), top + line});
            const InkEnds down =
                InkAlong(page, {left + line, 0}, {left + line, page.paperHeightMm()});
            RecordProperty("ink_across_mm_" + std::to_string(dpi) + "_" +
                               std::to_string(renderedAt),
                           std::to_string(across.length()));
            RecordProperty("ink_down_mm_" + std::to_string(dpi) + "_" + std::to_string(renderedAt),
                           std::to_string(down.length()));
            std::cout << dpi << " dpi rendered at " << renderedAt << ": across " << across.length()
                      << " mm for " << printed.bars.horizontalMm << ", down " << down.length()
                      << " mm for " << printed.bars.verticalMm << "\n";
            // Nothing else on the bar's line: its ink starts at its start,
            // on the page's nearest pixel edge, which a renderer may move
            // by half a pixel more.
            const double slackMm = 1.5 * kMillimetresPerInch / dpi;
            EXPECT_NEAR(across.first, left + start, slackMm);
            EXPECT_NEAR(down.first, top + start, slackMm);
            EXPECT_NEAR(across.length(), printed.bars.horizontalMm, kInkToleranceMm);
            EXPECT_NEAR(down.length(), printed.bars.verticalMm, kInkToleranceMm);
        }
    }
}

// Whatever the queue's calibration, its calibration page is the same
// drawing as on a queue with none, and names no correction.
TEST_F(CalibratedPrintTest, TheCalibrationPageIsPrintedUncorrectedWhateverIsStored)
{
    const std::string never = PageContent(PrintCalibrationPageAt(std::nullopt).file);
    m_store.store(QString::fromLatin1(kDefaultQueue), Calibration{1.01, 0.995});
    const PrintedCalibrationPage calibrated = PrintCalibrationPageAt(std::nullopt);
    EXPECT_EQ(PageContent(calibrated.file), never);
    EXPECT_EQ(Subject(calibrated.file), "");
    // And it says so.
    const QString text =
        QString::fromUtf8(RunTool(QStringLiteral("pdftotext"),
                                  {QString::fromStdString(calibrated.file), QStringLiteral("-")}));
    EXPECT_TRUE(text.contains(QStringLiteral("imprimée sans correction"))) << text.toStdString();
    const auto stored = m_store.find(QString::fromLatin1(kDefaultQueue));
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->horizontal, 1.01);
}

} // namespace
} // namespace galbures::test
