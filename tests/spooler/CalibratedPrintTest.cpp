// A calibration on the queue: what the job's PDF holds with one and without,
// and the calibration page as it comes out on paper.

#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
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

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

constexpr double kBarToleranceMm = 0.05;

// The first page's content stream, decoded.
std::string PageContent(const std::string &pdfPath)
{
    QPDF pdf;
    pdf.processFile(pdfPath.c_str());
    Pl_Buffer buffer("content");
    QPDFPageDocumentHelper(pdf).getAllPages().at(0).pipeContents(&buffer);
    buffer.finish();
    const auto data = buffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

std::string Subject(const std::string &pdfPath)
{
    const QString info =
        QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(pdfPath)}));
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Subject:")))
            return line.mid(8).trimmed().toStdString();
    return {};
}

// Where the ink along a straight path (horizontal or vertical) begins and
// ends: millimetres along the path's axis, where it is half dark, sampled
// every quarter pixel.
struct InkEnds {
    double first = 0, last = 0;
    double length() const { return last - first; }
};

InkEnds InkAlong(const PrintedPage &page, PointMm from, PointMm to)
{
    const bool horizontal = from.y == to.y;
    const double step = page.mmPerPx() / 4;
    const double begin = horizontal ? from.x : from.y, end = horizontal ? to.x : to.y;
    InkEnds ends{-1, -1};
    for (double at = begin; at <= end; at += step) {
        const PointMm p = horizontal ? PointMm{at, from.y} : PointMm{from.x, at};
        if (page.darkness(p.x / page.mmPerPx(), p.y / page.mmPerPx()) < 0.5)
            continue;
        if (ends.first < 0)
            ends.first = at;
        ends.last = at;
    }
    return ends;
}

class CalibratedPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.erase(QString::fromLatin1(kDefaultQueue));
        m_jobPdf = fs::path(m_scratch.path().toStdString()) / "job.pdf";
    }
    void TearDown() override { m_store.erase(QString::fromLatin1(kDefaultQueue)); }

    // Prints the gauge on the default queue; returns the job's PDF as the
    // program handed it over.
    std::string printGauge(const FakeInputs &inputs = FakeInputs(10, 50, 1, false))
    {
        Printer printer;
        SheetParameters sheet;
        RecordingNotice notice;
        CopyNextSubmittedFile(m_jobPdf.string());
        EXPECT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
        EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
        const int job = LatestJobId(kDefaultQueue);
        EXPECT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
        const fs::path kept = m_jobPdf.string() + "." + std::to_string(job);
        fs::rename(m_jobPdf, kept);
        return kept.string();
    }

    CalibrationStore m_store;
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
              "Page corrigée par l'étalonnage de l'imprimante\u00a0: en travers 101,00\u00a0%, "
              "en long 99,50\u00a0%");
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

TEST_F(CalibratedPrintTest, CalibrationPageBarsMeasureTheirNominalLengthsOnPaper)
{
    const std::string printed = DefaultQueueFile();
    fs::remove(printed);
    Printer printer;
    const CalibrationBars bars = CalibrationBarsFor(printer.takePageSetup());
    RecordingNotice notice;
    ASSERT_TRUE(PrintCalibrationPage(printer, notice));
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    const int job = LatestJobId(kDefaultQueue);
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);

    const PrintedPage page = PrintedPage::Rasterise(printed);
    const double left = kFixtureSideMarginMm, top = kFixtureTopMarginMm;
    const double line = kCalibrationLineMm, start = kCalibrationStartMm;
    // Just outside each bar's line, only its end strokes show: the ruler's
    // reading from the 0 stroke to the last one.
    const double outside = kCalibrationEndOutsideMm / 2;
    const std::vector<double> across =
        StrokesAlong(page, {left + start - 5, top + line - outside},
                     {left + start + bars.horizontalMm + 5, top + line - outside});
    const std::vector<double> down =
        StrokesAlong(page, {left + line - outside, top + start - 5},
                     {left + line - outside, top + start + bars.verticalMm + 5});
    ASSERT_EQ(across.size(), 2u);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_NEAR(across[1] - across[0], bars.horizontalMm, kBarToleranceMm);
    EXPECT_NEAR(down[1] - down[0], bars.verticalMm, kBarToleranceMm);

    // Along each bar's own line, from one edge of the paper to the other:
    // the ink runs from its 0 stroke to its last one and no further, so that
    // end to end it reads the same, the strokes' own width aside.
    const InkEnds inkAcross = InkAlong(page, {0, top + line}, {page.paperWidthMm(), top + line});
    const InkEnds inkDown = InkAlong(page, {left + line, 0}, {left + line, page.paperHeightMm()});
    RecordProperty("ink_across_mm", std::to_string(inkAcross.length()));
    RecordProperty("ink_down_mm", std::to_string(inkDown.length()));
    EXPECT_NEAR(inkAcross.first, across[0] - kCalibrationBarWidthMm / 2, kBarToleranceMm);
    EXPECT_NEAR(inkAcross.last, across[1] + kCalibrationBarWidthMm / 2, kBarToleranceMm);
    EXPECT_NEAR(inkDown.first, down[0] - kCalibrationBarWidthMm / 2, kBarToleranceMm);
    EXPECT_NEAR(inkDown.last, down[1] + kCalibrationBarWidthMm / 2, kBarToleranceMm);
    EXPECT_NEAR(inkAcross.length() - kCalibrationBarWidthMm, bars.horizontalMm, kBarToleranceMm);
    EXPECT_NEAR(inkDown.length() - kCalibrationBarWidthMm, bars.verticalMm, kBarToleranceMm);
    EXPECT_GE(bars.horizontalMm, 150);
    EXPECT_GE(bars.verticalMm, 200);
}

} // namespace
} // namespace galbures::test
