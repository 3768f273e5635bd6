// Calibrating the queue that prints like a printer 1 % narrow and 0.5 %
// long, from the set-up form, as a user would: print the calibration page,
// measure its bars on the "paper", type the lengths; then the gauge comes
// out true and round on that paper.

#include "DistortedQueue.h"
#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "SetUpDriving.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "WindowFakes.h"
#include "WindowDriving.h"

#include "CalibrationDialog.h"
#include "CalibrationPage.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "SheetParameters.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// One name in three roles: the destination's name, the key of the calibration store and the data
// of the form's name box.
const QString kQueue = QString::fromLatin1(distorted::kQueue);

// The ASSERT leaves only this function. After a job that did not complete, the failure is recorded
// with the job's reason, but the caller goes on to its next line.
void WaitForLatestJob()
{
    const int job = LatestJobId(kQueue.toStdString());
    ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
}

// The two bars of the printed calibration page, measured with a "ruler":
// between the middles of their end strokes, to a tenth of a millimetre.
struct Measured {
    // Kept as texts, not numbers, because they are typed into the dialog as they stand. Both stay
    // empty when the bars could not be measured.
    QString horizontal, vertical;
};

// The nominal lengths only bound the stretch of paper that is searched; the result is the distance
// between the two strokes found there. Unless each bar shows exactly two strokes, both texts come
// back empty, which the caller checks for.
Measured MeasureBars(const CalibrationBars &nominal)
{
    const PrintedPage page = PrintedPage::Rasterise(distorted::PrintedFile());
    const double line = kCalibrationLineMm, start = kCalibrationStartMm;
    const double left = kFixtureSideMarginMm, top = kFixtureTopMarginMm;
    // Half of what the end strokes reach past the line, so the scan crosses the middle of that
    // part and not its tip.
    const double outside = kCalibrationEndOutsideMm / 2;
    // Just outside each bar's line, where only its end strokes show.
    const double rowY = distorted::OnPaper({0, top + line - outside}).y;
    // Only one coordinate of each mapped point is used, so the other is passed as 0.
    const double columnX = distorted::OnPaper({left + line - outside, 0}).x;
    // The scan starts 5 mm before the bar and ends 10 mm past its nominal end. That leaves room
    // for the distortion: 1 % of a 200 mm length is only 2 mm.
    const std::vector<double> across = StrokesAlong(
        page, {left + start - 5, rowY}, {left + start + nominal.horizontalMm + 10, rowY});
    const std::vector<double> down = StrokesAlong(page, {columnX, top + start - 5},
                                                  {columnX, top + start + nominal.verticalMm + 10});
    EXPECT_EQ(across.size(), 2u);
    EXPECT_EQ(down.size(), 2u);
    if (across.size() != 2 || down.size() != 2)
        return {};
    // The decimal sign must be the French comma, as a user of this form types it: 198.04 becomes
    // "198,0".
    const QLocale french(QLocale::French);
    return {french.toString(across[1] - across[0], 'f', 1),
            french.toString(down[1] - down[0], 'f', 1)};
}

class CalibrationEndToEnd : public ::testing::Test {
protected:
    // The form is not given m_store, yet the tests read through it what the form stored, so
    // calibrations outlive this object. Erasing before and after keeps one test's value out of the
    // next.
    void SetUp() override { m_store.erase(kQueue); }
    void TearDown() override { m_store.erase(kQueue); }

    CalibrationStore m_store;
    SpoolerQueueSource m_queues;
    RecordingNotice m_notice;
};

TEST_F(CalibrationEndToEnd, CalibratedFromTheSetUpTheGaugeMeasuresTrueAndRound)
{
    PrintDestination start;
    start.kind = PrintDestination::Kind::Queue;
    start.name = kQueue;
    PrinterSetupDialog setup(m_queues, start);
    setup.setNotice(m_notice);
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&setup));
    const SetUpForm form(&setup);
    QLabel *line = form.calibrationLine();
    QPushButton *calibrate = form.calibrate();
    ASSERT_TRUE(line && calibrate);
    EXPECT_EQ(calibrate->text().toStdString(), "É&talonner…");
    EXPECT_EQ(line->text().toStdString(), "Étalonnage\u00a0: aucun");
    ASSERT_TRUE(calibrate->isEnabled());

    // Declared out here because the handler below fills them while the click on the calibrate
    // button is still running, and the checks after it read them.
    Measured measured;
    CalibrationBars nominal;
    // Has to be set up before the click that opens the dialog, since that click returns only once
    // the dialog is closed.
    WhenModalOpens<CalibrationDialog>([&](CalibrationDialog *dialog) {
        nominal = dialog->nominal();
        // Without this, a page left by an earlier job could be measured in place of the new one.
        fs::remove(distorted::PrintedFile());
        Click(CalibrationForm(dialog).print());
        WaitForLatestJob();
        measured = MeasureBars(nominal);
        RecordProperty("measured_horizontal_mm", measured.horizontal.toStdString());
        RecordProperty("measured_vertical_mm", measured.vertical.toStdString());
        QTest::keyClicks(CalibrationForm(dialog).horizontal(), measured.horizontal);
        QTest::keyClicks(CalibrationForm(dialog).vertical(), measured.vertical);
        Click(CalibrationForm(dialog).ok());
    });
    Click(calibrate);
    // The streamed front() is evaluated only when the expectation fails, which is when the list
    // has an entry.
    EXPECT_TRUE(m_notice.texts.empty()) << m_notice.texts.front();
    // Empty if the dialog did not open or if MeasureBars gave up; the stored factors would then
    // mean nothing.
    ASSERT_FALSE(measured.horizontal.isEmpty());
    const auto stored = m_store.find(kQueue);
    ASSERT_TRUE(stored);
    EXPECT_EQ(line->text(), CalibrationText(stored));
    // About 1 / 0.99 and 1 / 1.005.
    EXPECT_NEAR(stored->horizontal, 1 / distorted::kAcross, 0.001);
    // The tolerance covers lengths typed to a tenth: an error of 0.05 mm on 200 mm moves the
    // factor by 0.00025.
    EXPECT_NEAR(stored->vertical, 1 / distorted::kAlong, 0.001);

    // The gauge on the calibrated queue, as the set-up form chose it.
    Printer printer;
    // The choice is read from the form while it is still open, without pressing its OK.
    printer.setDestination(setup.chosen());
    const GaugePage gauge = GaugePageOf(printer);
    fs::remove(distorted::PrintedFile());
    SheetParameters sheet;
    // Minimum 15, maximum 90, step 20, in millimetres. Counting up from 15, the first radius to
    // reach 90 is 95, hence the five radii listed below.
    FakeInputs inputs(15, 90, 20, true);
    const bool printed = PrintCommand(printer, sheet, inputs, m_notice).run();
    ASSERT_TRUE(printed) << (m_notice.texts.empty() ? std::string() : m_notice.texts.back());
    WaitForLatestJob();

    const PrintedPage page = PrintedPage::Rasterise(distorted::PrintedFile());
    const double mmPerPx = gauge.mmPerPx();
    // The page is sent stretched about its printable area's centre.
    const PointMm centre{kFixtureSideMarginMm + gauge.setup.pageWidth() * mmPerPx / 2,
                         kFixtureTopMarginMm + gauge.setup.pageHeight() * mmPerPx / 2};
    // Gives the place a drawn point is sent to; OnPaper then gives where it lands. The two
    // stretches cancel: 100 mm across is sent as about 101 mm and printed at 0.99 of that, 100 mm
    // again.
    const auto sent = [&](PointMm drawn) {
        return PointMm{centre.x + (drawn.x - centre.x) * stored->horizontal,
                       centre.y + (drawn.y - centre.y) * stored->vertical};
    };
    const std::vector<double> radiiMm = {95, 75, 55, 35, 15};
    for (std::size_t i = 0; i < radiiMm.size(); ++i) {
        const double radius = radiiMm[i];
        const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(i);
        ArcSearch search;
        // An arc's centre lies one radius below its top. The drawn centre goes through both maps,
        // so the search starts where the arc really is on this paper.
        search.centre =
            distorted::OnPaper(sent({kFixtureSideMarginMm + gauge.centreXMm(), topMm + radius}));
        search.radius = radius;
        const ArcMeasure m = MeasureArc(page, search);
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ASSERT_GE(m.samples, kMinimumRays) << m;
        // Fitting the two half-axes separately shows an error in one direction that a single
        // circle radius would average away.
        const AxisEllipse e = FitAxisEllipse(m.points);
        EXPECT_NEAR(e.horizontal, radius, kRadiusToleranceMm);
        EXPECT_NEAR(e.vertical, radius, kRadiusToleranceMm);
        EXPECT_NEAR(m.circle.radius, radius, kRadiusToleranceMm) << m;
        // Deviations are recorded in micrometres: a half-axis of 95.04 mm for the 95 mm arc gives
        // 40.
        RecordProperty("arc_" + std::to_string(int(radius)) + "_across_um",
                       std::to_string(std::lround((e.horizontal - radius) * 1000)));
        RecordProperty("arc_" + std::to_string(int(radius)) + "_along_um",
                       std::to_string(std::lround((e.vertical - radius) * 1000)));
    }
}

TEST_F(CalibrationEndToEnd, APdfFileHasNoCalibration)
{
    PrintDestination start;
    start.kind = PrintDestination::Kind::Queue;
    start.name = kQueue;
    PrinterSetupDialog setup(m_queues, start);
    setup.show();
    const SetUpForm form(&setup);
    QComboBox *names = form.names();
    QPushButton *calibrate = form.calibrate();
    QLabel *line = form.calibrationLine();
    ASSERT_TRUE(names && calibrate && line);
    // Stored while the form is already open, so the last check passes only if the form looks the
    // calibration up again when the queue is selected.
    m_store.store(kQueue, Calibration{1.003, 0.997});
    // Shown again on switching back to the queue.
    names->setCurrentIndex(names->findText(QStringLiteral("Fichier PDF")));
    EXPECT_FALSE(calibrate->isEnabled());
    EXPECT_EQ(line->text().toStdString(), "Étalonnage\u00a0: aucun");
    // Found by its data, the bare queue name, because the text shown for a queue can differ from
    // it.
    names->setCurrentIndex(names->findData(kQueue));
    EXPECT_TRUE(calibrate->isEnabled());
    // Factors are shown as percentages with two decimals: 1.003 reads 100,30 and 0.997 reads
    // 99,70.
    EXPECT_EQ(line->text().toStdString(),
              "Étalonnage\u00a0: en travers 100,30\u00a0%, en long 99,70\u00a0%");
}

} // namespace
} // namespace galbures::test
