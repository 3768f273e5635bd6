// What a queue's driver changes in a page set-up: the resolution drawn at,
// the options sent with the job, the margins kept blank, and the page's
// exact size.

#include "PageSetup.h"
#include "Units.h"

#include <gtest/gtest.h>

#include <optional>

namespace galbures {
namespace {

using Options = std::vector<std::pair<QString, QString>>;

QueueFacts LaserFacts()
{
    QueueFacts facts;
    facts.name = QStringLiteral("galbures-driver-test");
    // The queue says 300 dpi, as the spooler does for hpcups.
    facts.resolutions = {{300, 300}};
    facts.defaultResolution = 0;
    // hpcups' own A4: 595.44 x 841.68 points.
    facts.papers.push_back({QStringLiteral("iso_a4_210x297mm"), QPageSize(QPageSize::A4),
                            QMarginsF(6.35, 4.94, 6.35, 4.94), QSizeF(210.06, 296.93)});
    facts.defaultPaper = 0;
    return facts;
}

struct ResolutionCase {
    const char *name;
    std::optional<QueueResolution> chosen;
    DriverFacts driver;
    int drawnAt;
    Options sent;
    std::optional<QueueResolution> carried; // the job's printer-resolution
};

void PrintTo(const ResolutionCase &c, std::ostream *os) { *os << c.name; }

DriverFacts Driver(std::optional<QueueResolution> own, std::vector<DriverResolution> drawn = {},
                   Options unscaled = {})
{
    DriverFacts driver;
    driver.resolution = own;
    driver.resolutions = std::move(drawn);
    driver.unscaledChoices = std::move(unscaled);
    return driver;
}

class DriverResolutionTest : public ::testing::TestWithParam<ResolutionCase> { };

TEST_P(DriverResolutionTest, DrawsAtWhatTheDriverUsesAndSendsItsOwnChoices)
{
    const ResolutionCase &c = GetParam();
    const QueueFacts facts = LaserFacts();
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = facts.name;
    if (c.chosen) {
        destination.resolution = c.chosen->vertical;
        destination.horizontalResolution = c.chosen->horizontal;
    }
    const PageSetup setup = MakePageSetup(destination, &facts, &c.driver);
    EXPECT_EQ(setup.resolution, c.drawnAt);
    EXPECT_EQ(setup.driverOptions, c.sent);
    ASSERT_EQ(setup.chosenResolution.has_value(), c.carried.has_value());
    if (c.carried) {
        EXPECT_EQ(setup.chosenResolution->horizontal, c.carried->horizontal);
        EXPECT_EQ(setup.chosenResolution->vertical, c.carried->vertical);
    }
}

const QString kOutputMode = QStringLiteral("OutputMode");
const QString kQuality = QStringLiteral("StpQuality");

// hpcups: the print quality sets the resolution.
const DriverFacts kHpcups =
    Driver(QueueResolution{600, 600}, {{{300, 300}, {{kOutputMode, QStringLiteral("Draft")}}},
                                       {{600, 600}, {{kOutputMode, QStringLiteral("Normal")}}}});

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverResolutionTest,
    ::testing::Values(
        ResolutionCase{
            "NoPpdTakesTheQueuesDefault", std::nullopt, DriverFacts(), 300, {}, std::nullopt},
        ResolutionCase{"TheDriversOwnOverTheQueuesDefault",
                       std::nullopt,
                       Driver(QueueResolution{600, 600}),
                       600,
                       {},
                       std::nullopt},
        ResolutionCase{"NoneChosenSendsNothing", std::nullopt, kHpcups, 600, {}, std::nullopt},
        ResolutionCase{"AChosenOneByTheQualityThatSetsIt", QueueResolution{300, 300}, kHpcups, 300,
                       Options{{kOutputMode, QStringLiteral("Draft")}}, QueueResolution{300, 300}},
        ResolutionCase{"TheCurrentOneByItsOwnChoice", QueueResolution{600, 600}, kHpcups, 600,
                       Options{{kOutputMode, QStringLiteral("Normal")}}, QueueResolution{600, 600}},
        // Neither sent nor drawn at: the driver draws at its own.
        ResolutionCase{"AChosenOneTheDriverCannotDrawAt",
                       QueueResolution{1200, 1200},
                       kHpcups,
                       600,
                       {},
                       std::nullopt},
        // Gutenprint: its print quality sets both figures.
        ResolutionCase{"BothFiguresByTheQuality", QueueResolution{1440, 720},
                       Driver(QueueResolution{720, 360},
                              {{{720, 360}, {{kQuality, QStringLiteral("Standard")}}},
                               {{720, 720}, {{kQuality, QStringLiteral("High")}}},
                               {{1440, 720}, {{kQuality, QStringLiteral("Photo")}}}},
                              {{QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}}),
                       720,
                       Options{{kQuality, QStringLiteral("Photo")},
                               {QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}},
                       QueueResolution{1440, 720}},
        ResolutionCase{"AResolutionNoQueueHasIsNotTaken",
                       std::nullopt,
                       Driver(QueueResolution{20000, 20000}),
                       300,
                       {},
                       std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

constexpr double kHundredthMmInPoints = 0.01 * kPointsPerInch / kMillimetresPerInch;

TEST(DriverPageTest, ThePageIsTheQueuesOwnPaperLessItsOwnMargins)
{
    const QueueFacts facts = LaserFacts();
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = facts.name;
    destination.resolution = 600;
    const PageSetup setup = MakePageSetup(destination, &facts, nullptr);
    // To the hundredth of a millimetre the spooler gives it in.
    EXPECT_NEAR(setup.paperPoints().width(), 595.44, kHundredthMmInPoints);
    EXPECT_NEAR(setup.paperPoints().height(), 841.68, kHundredthMmInPoints);
    const QRectF exact = setup.exactPrintableRect();
    EXPECT_NEAR(exact.left(), 6.35 / kMillimetresPerInch * 600, 1e-9);
    EXPECT_NEAR(exact.top(), 4.94 / kMillimetresPerInch * 600, 1e-9);
    EXPECT_NEAR(exact.width(), (210.06 - 12.7) / kMillimetresPerInch * 600, 1e-9);
    // The sheet's width and height: the exact area's, in whole pixels.
    // 197.36 x 287.05 mm at 600 dpi.
    EXPECT_EQ(setup.printableArea, QRect(0, 0, 4662, 6780));
}

// The page goes out at the PPD's own size, not the spooler's rounded one.
TEST(DriverPageTest, ThePageIsThePpdsExactSize)
{
    struct Case {
        QPageLayout::Orientation orientation;
        QSizeF points;
    };
    for (const Case c : {Case{QPageLayout::Portrait, QSizeF(595.44, 841.68)},
                         Case{QPageLayout::Landscape, QSizeF(841.68, 595.44)}}) {
        const QueueFacts facts = LaserFacts();
        DriverFacts driver;
        driver.papers = {{QSizeF(612, 792), QStringLiteral("Letter")},
                         {QSizeF(595.44, 841.68), QStringLiteral("A4")}};
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = facts.name;
        destination.layout = QPageLayout(QPageSize(QPageSize::A4), c.orientation,
                                         facts.papers.front().margins, QPageLayout::Millimeter);
        const PageSetup setup = MakePageSetup(destination, &facts, &driver);
        EXPECT_NEAR(setup.paperPoints().width(), c.points.width(), 1e-9);
        EXPECT_NEAR(setup.paperPoints().height(), c.points.height(), 1e-9);
    }
}

// CUPS raster lays hpcups' A4 (841.68 points) on 842 from its bottom up,
// so the page's top lands 0.32 point low: the printable area is drawn that
// much higher, to the page's right in landscape. Other drivers' pages stay.
TEST(DriverPageTest, ThePrintableAreaIsDrawnAgainstTheRastersDrop)
{
    struct Case {
        QPageLayout::Orientation orientation;
        bool raster;
        QPointF moved; // device pixels at 600 dpi
    };
    const double drop = 0.32 * 600 / kPointsPerInch;
    for (const Case &c : {Case{QPageLayout::Portrait, true, QPointF(0, -drop)},
                          Case{QPageLayout::Landscape, true, QPointF(drop, 0)},
                          Case{QPageLayout::Portrait, false, QPointF()}}) {
        const QueueFacts facts = LaserFacts();
        DriverFacts driver;
        driver.papers = {{QSizeF(595.44, 841.68), QStringLiteral("A4")}};
        driver.wholePointRaster = c.raster;
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = facts.name;
        destination.resolution = 600;
        destination.layout = QPageLayout(QPageSize(QPageSize::A4), c.orientation,
                                         facts.papers.front().margins, QPageLayout::Millimeter);
        const PageSetup setup = MakePageSetup(destination, &facts, &driver);
        PageSetup unmoved = setup;
        unmoved.rasterDropPt = 0;
        const QPointF moved =
            setup.exactPrintableRect().topLeft() - unmoved.exactPrintableRect().topLeft();
        EXPECT_NEAR(moved.x(), c.moved.x(), 1e-3);
        EXPECT_NEAR(moved.y(), c.moved.y(), 1e-3);
        EXPECT_EQ(setup.exactPrintableRect().size(), unmoved.exactPrintableRect().size());
    }
}

// A source the driver's installed options rule out is not asked for: the
// driver would take another. One it has goes as its own InputSlot choice.
TEST(DriverPageTest, ASourceTheInstalledOptionsRuleOutIsNotSent)
{
    QueueFacts facts = LaserFacts();
    facts.sources = {QStringLiteral("internal"), QStringLiteral("pf-310-a")};
    DriverFacts driver;
    driver.uninstalledSources = {QStringLiteral("pf-310-a")};
    driver.sourceChoices = {{QStringLiteral("internal"), QStringLiteral("Internal")}};
    for (const char *source : {"internal", "pf-310-a"}) {
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = facts.name;
        destination.source = QString::fromLatin1(source);
        const PageSetup setup = MakePageSetup(destination, &facts, &driver);
        const bool installed = !qstrcmp(source, "internal");
        EXPECT_EQ(setup.destination.source, installed ? QStringLiteral("internal") : QString());
        // Reaching the driver by its own choice.
        const Options sent =
            installed ? Options{{QStringLiteral("InputSlot"), QStringLiteral("Internal")}}
                      : Options{};
        EXPECT_EQ(setup.driverOptions, sent);
    }
}

// Gutenprint's Stylus C88 on A4: 9 pt at the sides and the bottom.
constexpr double kNine = 9 * kMillimetresPerPoint;
const QMarginsF kStylusC88(kNine, 0, kNine, kNine);
// A driver whose four margins differ, mm: a page turned the wrong way, or
// its sides taken for its ends, keeps other margins.
const QMarginsF kUneven(2, 3, 5, 7);

struct MarginCase {
    const char *name;
    QPageLayout::Orientation orientation;
    QMarginsF declared; // the PPD's, mm
    QMarginsF driver;   // what the driver prints, on the paper in portrait, mm
    QMarginsF kept;     // mm
};

void PrintTo(const MarginCase &c, std::ostream *os) { *os << c.name; }

class DriverMarginTest : public ::testing::TestWithParam<MarginCase> { };

TEST_P(DriverMarginTest, KeepsWhatTheDriverDoesNotPrintBlank)
{
    const MarginCase &c = GetParam();
    QueueFacts facts = LaserFacts();
    facts.papers.front().margins = c.declared;
    DriverFacts driver;
    driver.printableMargins.emplace_back(QSizeF(210.06, 296.93), c.driver);
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = facts.name;
    destination.layout =
        QPageLayout(QPageSize(QPageSize::A4), c.orientation, c.declared, QPageLayout::Millimeter);
    const PageSetup setup = MakePageSetup(destination, &facts, &driver);
    const QMarginsF kept = setup.layout.margins(QPageLayout::Millimeter);
    EXPECT_NEAR(kept.left(), c.kept.left(), 1e-9);
    EXPECT_NEAR(kept.top(), c.kept.top(), 1e-9);
    EXPECT_NEAR(kept.right(), c.kept.right(), 1e-9);
    EXPECT_NEAR(kept.bottom(), c.kept.bottom(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Margins, DriverMarginTest,
    ::testing::Values(MarginCase{"WholeSheetDeclared", QPageLayout::Portrait, QMarginsF(),
                                 kStylusC88, QMarginsF(kNine, 0, kNine, kNine)},
                      MarginCase{"LargerDeclaredStay", QPageLayout::Portrait, QMarginsF(5, 5, 1, 1),
                                 kStylusC88, QMarginsF(5, 5, kNine, kNine)},
                      // Either end of the paper may come at a landscape page's sides.
                      MarginCase{"Landscape", QPageLayout::Landscape, QMarginsF(), kStylusC88,
                                 QMarginsF(kNine, kNine, kNine, kNine)},
                      MarginCase{"UnevenPortrait", QPageLayout::Portrait, QMarginsF(), kUneven,
                                 kUneven},
                      // The paper's ends (top 3, bottom 7) come at the page's sides, its
                      // sides (left 2, right 5) at the page's top and bottom.
                      MarginCase{"UnevenLandscape", QPageLayout::Landscape, QMarginsF(), kUneven,
                                 QMarginsF(7, 5, 7, 5)},
                      MarginCase{"UnevenLandscapeLargerDeclaredStay", QPageLayout::Landscape,
                                 QMarginsF(8, 1, 1, 6), kUneven, QMarginsF(8, 5, 7, 6)}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures
