// What a queue's driver changes in a page set-up: the resolution drawn at,
// the options sent with the job, the margins kept blank, and the page's
// exact size.

#include "PageSetup.h"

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
    std::optional<int> chosen;
    DriverFacts driver;
    int drawnAt;
    Options sent;
};

void PrintTo(const ResolutionCase &c, std::ostream *os) { *os << c.name; }

DriverFacts Driver(std::optional<QueueResolution> own,
                   std::vector<std::pair<QueueResolution, QString>> choices = {},
                   Options unscaled = {})
{
    DriverFacts driver;
    driver.resolution = own;
    driver.resolutionChoices = std::move(choices);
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
    destination.resolution = c.chosen;
    const PageSetup setup = MakePageSetup(destination, &facts, &c.driver);
    EXPECT_EQ(setup.resolution, c.drawnAt);
    EXPECT_EQ(setup.driverOptions, c.sent);
}

const QString kResolution = QStringLiteral("Resolution");

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverResolutionTest,
    ::testing::Values(
        ResolutionCase{"NoPpdTakesTheQueuesDefault", std::nullopt, DriverFacts(), 300, {}},
        ResolutionCase{"TheDriversOwnOverTheQueuesDefault",
                       std::nullopt,
                       Driver(QueueResolution{600, 600}),
                       600,
                       {}},
        // hpcups has no Resolution option: a chosen one never reaches it.
        ResolutionCase{
            "AChosenOneTheDriverCannotTake", 300, Driver(QueueResolution{600, 600}), 600, {}},
        ResolutionCase{
            "AChosenOneByTheDriversOwnOption", 1200,
            Driver(QueueResolution{600, 600}, {{{600, 600}, QStringLiteral("600dpi")},
                                               {{1200, 1200}, QStringLiteral("1200dpi")}}),
            1200, Options{{kResolution, QStringLiteral("1200dpi")}}},
        // Gutenprint names its choices apart from what they set.
        ResolutionCase{"AChosenOneByItsChoicesName", 720,
                       Driver(QueueResolution{720, 360},
                              {{{720, 360}, QStringLiteral("361x360dpi")},
                               {{1440, 720}, QStringLiteral("1441x720dpi")}},
                              {{QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}}),
                       720,
                       Options{{kResolution, QStringLiteral("1441x720dpi")},
                               {QStringLiteral("StpiShrinkOutput"), QStringLiteral("Crop")}}},
        // Not among the driver's choices: drawn as chosen, the driver's
        // default then applying to a raster it makes.
        ResolutionCase{
            "AChosenOneNotAmongTheDriversChoices",
            300,
            Driver(QueueResolution{600, 600}, {{{600, 600}, QStringLiteral("600dpi")},
                                               {{1200, 1200}, QStringLiteral("1200dpi")}}),
            300,
            {}},
        ResolutionCase{"AResolutionNoQueueHasIsNotTaken",
                       std::nullopt,
                       Driver(QueueResolution{20000, 20000}),
                       300,
                       {}}),
    [](const auto &info) { return std::string(info.param.name); });

constexpr double kHundredthMmInPoints = 0.01 * 72 / 25.4;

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
    EXPECT_NEAR(exact.left(), 6.35 / 25.4 * 600, 1e-9);
    EXPECT_NEAR(exact.top(), 4.94 / 25.4 * 600, 1e-9);
    EXPECT_NEAR(exact.width(), (210.06 - 12.7) / 25.4 * 600, 1e-9);
    // The sheet's width and height: the exact area's, in whole pixels.
    // 197.36 x 287.05 mm at 600 dpi.
    EXPECT_EQ(setup.printableArea, QRect(0, 0, 4662, 6780));
}

// Gutenprint's Stylus C88 on A4: 9 pt at the sides and the bottom.
constexpr double kNine = 9 * 25.4 / 72;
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
