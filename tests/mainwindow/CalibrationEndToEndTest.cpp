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

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

// One name in three roles: the destination's name, the key of the calibration store and the data
// of the form's name box.
const QString kQueue = QString::fromLatin1(distorted::kQueue);

// A queue's "paper": where the page sent lands on it. The default queue
// prints true; the distorting one 1 % narrow and 0.5 % long.
struct Paper {
    QString queue;
    std::string file;
    double across = 1, along = 1;

    PointMm onPaper(PointMm sent) const
    {
        return {sent.x * across,
                distorted::kPaperHeightMm - (distorted::kPaperHeightMm - sent.y) * along};
    }
};

// A queue of the fixture's A4 printer that prints true, added once.
constexpr const char *kTrueQueue = "juste";

Paper TruePaper()
{
    const std::vector<std::string> queues = QueueNames();
    if (std::find(queues.begin(), queues.end(), kTrueQueue) == queues.end())
        AddFileQueue(kTrueQueue, QueueFile(kTrueQueue));
    return {QString::fromLatin1(kTrueQueue), QueueFile(kTrueQueue), 1, 1};
}
Paper DistortingPaper()
{
    return {kQueue, distorted::PrintedFile(), distorted::kAcross, distorted::kAlong};
}

// What a ruler laid along each bar reads, to a tenth of a millimetre: the
// ink on the bar's own line from one end to the other.
struct Measured {
    // Kept as texts, not numbers, because they are typed into the dialog as they stand. Both stay
    // empty when the bars could not be measured.
    QString horizontal, vertical;
};

Measured ReadBarsWithARuler(const Paper &paper)
{
    const PrintedPage page = PrintedPage::Rasterise(paper.file);
    const double line = kCalibrationLineMm;
    const double left = kFixtureSideMarginMm, top = kFixtureTopMarginMm;
    const double rowY = paper.onPaper({0, top + line}).y;
    const double columnX = paper.onPaper({left + line, 0}).x;
    const InkEnds across = InkAlong(page, {0, rowY}, {page.paperWidthMm(), rowY});
    const InkEnds down = InkAlong(page, {columnX, 0}, {columnX, page.paperHeightMm()});
    EXPECT_GE(across.first, 0);
    EXPECT_GE(down.first, 0);
    const QLocale french(QLocale::French);
    return {french.toString(across.length(), 'f', 1), french.toString(down.length(), 'f', 1)};
}

class CalibrationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.erase(kQueue);
        m_store.erase(QString::fromLatin1(kTrueQueue));
    }
    void TearDown() override
    {
        m_store.erase(kQueue);
        m_store.erase(QString::fromLatin1(kTrueQueue));
    }

    // "Étalonner…" on the set-up form: prints the page (after "Effacer
    // l'étalonnage" when `eraseFirst`), reads its bars with a ruler, types
    // what it reads and confirms.
    Measured calibrate(const SetUpForm &form, const Paper &paper, bool eraseFirst)
    {
        Measured measured;
        WhenModalOpens<CalibrationDialog>([&](CalibrationDialog *dialog) {
            const CalibrationForm calibrating(dialog);
            if (eraseFirst)
                Click(calibrating.erase());
            fs::remove(paper.file);
            Click(calibrating.print());
            WaitForLatestJob(paper.queue);
            measured = ReadBarsWithARuler(paper);
            QTest::keyClicks(calibrating.horizontal(), measured.horizontal);
            QTest::keyClicks(calibrating.vertical(), measured.vertical);
            Click(calibrating.ok());
        });
        Click(form.calibrate());
        EXPECT_TRUE(m_notice.texts.empty()) << m_notice.texts.front();
        return measured;
    }

    // Prints the gauge on `destination` and returns its arcs' worst error on
    // the paper, millimetres, across, along or as a circle.
    double worstArcError(const PrintDestination &destination, const Paper &paper)
    {
        const auto stored = m_store.find(paper.queue);
        const Calibration applied = stored.value_or(Calibration{});
        Printer printer;
        printer.setDestination(destination);
        const GaugePage gauge = GaugePageOf(printer);
        fs::remove(paper.file);
        SheetParameters sheet;
        FakeInputs inputs(15, 90, 20, true);
        const bool printed = PrintCommand(printer, sheet, inputs, m_notice).run();
        EXPECT_TRUE(printed) << (m_notice.texts.empty() ? std::string() : m_notice.texts.back());
        if (!printed)
            return 1e9;
        WaitForLatestJob(paper.queue);

        const PrintedPage page = PrintedPage::Rasterise(paper.file);
        const double mmPerPx = gauge.mmPerPx();
        // The page is sent stretched about its printable area's centre.
        const PointMm centre{kFixtureSideMarginMm + gauge.setup.pageWidth() * mmPerPx / 2,
                             kFixtureTopMarginMm + gauge.setup.pageHeight() * mmPerPx / 2};
        const auto sent = [&](PointMm drawn) {
            return PointMm{centre.x + (drawn.x - centre.x) * applied.horizontal,
                           centre.y + (drawn.y - centre.y) * applied.vertical};
        };
        double worst = 0;
        const std::vector<double> radiiMm = {95, 75, 55, 35, 15};
        for (std::size_t i = 0; i < radiiMm.size(); ++i) {
            const double radius = radiiMm[i];
            const double topMm = kFixtureTopMarginMm + gauge.arcTopMm(i);
            ArcSearch search;
            search.centre =
                paper.onPaper(sent({kFixtureSideMarginMm + gauge.centreXMm(), topMm + radius}));
            search.radius = radius;
            search.window = 1.5;
            const ArcMeasure m = MeasureArc(page, search);
            SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
            EXPECT_GE(m.samples, kMinimumRays) << m;
            if (m.samples < kMinimumRays)
                return 1e9;
            const AxisEllipse e = FitAxisEllipse(m.points);
            worst = std::max({worst, std::abs(e.horizontal - radius), std::abs(e.vertical - radius),
                              std::abs(m.circle.radius - radius)});
        }
        return worst;
    }

    static void WaitForLatestJob(const QString &queue)
    {
        const int job = LatestJobId(queue.toStdString());
        ASSERT_EQ(WaitForJobEnd(job), IPP_JSTATE_COMPLETED) << JobFailureReason(job);
    }

    CalibrationStore m_store;
    SpoolerQueueSource m_queues;
    RecordingNotice m_notice;
};

// A user's ways to calibrate: once, twice in a row, again after "Effacer
// l'étalonnage" in the same dialog, and a printer that needs none.
struct Calibrating {
    const char *name;
    bool distorting;           // the distorting queue, else the default one that prints true
    int times;                 // calibrations in a row
    bool eraseLast;            // "Effacer l'étalonnage" before printing the last page
    bool gaugeBetween = false; // a gauge printed between two calibrations
    // Stored before the first: a calibration of another paper, far off.
    std::optional<Calibration> before = std::nullopt;
};

void PrintTo(const Calibrating &c, std::ostream *os) { *os << c.name; }

class CalibratingTest : public CalibrationEndToEnd,
                        public ::testing::WithParamInterface<Calibrating> { };

TEST_P(CalibratingTest, TheGaugeComesOutTrueAndRound)
{
    const Calibrating &c = GetParam();
    const Paper paper = c.distorting ? DistortingPaper() : TruePaper();
    PrintDestination start;
    start.kind = PrintDestination::Kind::Queue;
    start.name = paper.queue;
    PrinterSetupDialog setup(m_queues, start);
    setup.setNotice(m_notice);
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&setup));
    const SetUpForm form(&setup);
    ASSERT_TRUE(form.calibrationLine() && form.calibrate());
    EXPECT_EQ(form.calibrate()->text().toStdString(), "É&talonner…");
    EXPECT_EQ(form.calibrationLine()->text().toStdString(), "Étalonnage\u00a0: aucun");
    ASSERT_TRUE(form.calibrate()->isEnabled());
    if (c.before)
        m_store.store(paper.queue, *c.before);

    std::string seen;
    for (int time = 1; time <= c.times; ++time) {
        if (c.gaugeBetween && time > 1)
            seen += "gauge printed, worst arc error " +
                    std::to_string(worstArcError(setup.chosen(), paper)) + " mm; ";
        const Measured measured = calibrate(form, paper, c.eraseLast && time == c.times);
        ASSERT_FALSE(measured.horizontal.isEmpty());
        const auto stored = m_store.find(paper.queue);
        ASSERT_TRUE(stored);
        EXPECT_EQ(form.calibrationLine()->text(), CalibrationText(stored));
        seen += "read " + measured.horizontal.toStdString() + " / " +
                measured.vertical.toStdString() + " mm, factors " +
                std::to_string(stored->horizontal) + " / " + std::to_string(stored->vertical) +
                "; ";
    }
    const double worst = worstArcError(setup.chosen(), paper);
    RecordProperty("calibrations", seen);
    RecordProperty("worst_arc_error_um", std::to_string(std::lround(worst * 1000)));
    std::cout << c.name << ": " << seen << "worst arc error " << worst << " mm\n";
    EXPECT_LE(worst, kRadiusToleranceMm) << seen;
    const auto stored = m_store.find(paper.queue);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->horizontal, 1 / paper.across, 0.0006) << seen;
    EXPECT_NEAR(stored->vertical, 1 / paper.along, 0.0006) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CalibratingTest,
    ::testing::Values(Calibrating{"Once", true, 1, false},
                      Calibrating{"TwiceInARow", true, 2, false},
                      Calibrating{"AfterErasingInTheDialog", true, 2, true},
                      Calibrating{"OnAPrinterThatPrintsTrue", false, 1, false},
                      Calibrating{"TwiceOnAPrinterThatPrintsTrue", false, 2, false},
                      Calibrating{"AgainAfterPrintingAGauge", true, 2, false, true},
                      Calibrating{"OverAFarOffCalibration", true, 1, false, false,
                                  Calibration{1.08, 0.93}}),
    [](const auto &info) { return std::string(info.param.name); });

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
    m_store.store(kQueue, Calibration{1.003, 0.997});
    // Shown again on switching back to the queue.
    names->setCurrentIndex(names->findText(QStringLiteral("Fichier PDF")));
    EXPECT_FALSE(calibrate->isEnabled());
    EXPECT_EQ(line->text().toStdString(), "Étalonnage\u00a0: aucun");
    names->setCurrentIndex(names->findData(kQueue));
    EXPECT_TRUE(calibrate->isEnabled());
    EXPECT_EQ(line->text().toStdString(),
              "Correction appliquée\u00a0: en travers 100,30\u00a0%, en long 99,70\u00a0%");
}

} // namespace
} // namespace galbures::test
