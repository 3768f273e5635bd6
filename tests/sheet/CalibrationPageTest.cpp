#include "CalibrationPage.h"
#include "RecordingSurface.h"
#include "SheetParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace galbures {
namespace {

using test::RecordingSurface;

constexpr double kMmPerPoint = 25.4 / 72.0;

struct AreaCase {
    const char *name;
    double widthMm, heightMm; // printable area
    int dotsPerInch;
    std::int32_t horizontalMm, verticalMm;
};

void PrintTo(const AreaCase &c, std::ostream *os) { *os << c.name; }

std::int32_t pixels(double mm, int dotsPerInch)
{
    return static_cast<std::int32_t>(std::floor(mm * dotsPerInch / 25.4));
}

class CalibrationBarsTest : public ::testing::TestWithParam<AreaCase> { };

TEST_P(CalibrationBarsTest, AreTheLongestWholeCentimetresThatFit)
{
    const AreaCase &c = GetParam();
    const CalibrationBars bars =
        CalibrationBarLengths(pixels(c.widthMm, c.dotsPerInch), pixels(c.heightMm, c.dotsPerInch),
                              PixelsPerMmFor(c.dotsPerInch));
    EXPECT_EQ(bars.horizontalMm, c.horizontalMm);
    EXPECT_EQ(bars.verticalMm, c.verticalMm);
    EXPECT_EQ(bars.horizontalMm % 10, 0);
    EXPECT_EQ(bars.verticalMm % 10, 0);
    EXPECT_GE(bars.horizontalMm, 150);
    EXPECT_GE(bars.verticalMm, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, CalibrationBarsTest,
    ::testing::Values(
        // The generic PDF printer: 18 pt margins at the sides, 36 pt top and bottom.
        AreaCase{"A4Generic600", 559 * kMmPerPoint, 770 * kMmPerPoint, 600, 170, 240},
        AreaCase{"LetterGeneric600", 576 * kMmPerPoint, 720 * kMmPerPoint, 600, 170, 220},
        AreaCase{"LetterGeneric300", 576 * kMmPerPoint, 720 * kMmPerPoint, 300, 170, 220},
        // Driverless printers: 5 mm at the sides, 4 at the top, 6 at the bottom.
        // 287 mm is a few micrometres short in whole pixels: 260, not 270.
        AreaCase{"A4Driverless1200", 200, 287, 1200, 170, 260},
        AreaCase{"LetterDriverless600", 205.9, 269.4, 600, 180, 240},
        // A PDF file's whole A4 page.
        AreaCase{"A4WholePage1200", 210, 297, 1200, 180, 270}),
    [](const auto &info) { return std::string(info.param.name); });

// The drawing's calls of one kind, split into their numbers.
std::vector<std::vector<long>> callsOf(const RecordingSurface &surface, const std::string &kind)
{
    std::vector<std::vector<long>> found;
    for (const std::string &call : surface.calls) {
        std::istringstream in(call);
        std::string word;
        in >> word;
        if (word != kind)
            continue;
        std::vector<long> numbers;
        long n = 0;
        while (in >> n)
            numbers.push_back(n);
        found.push_back(numbers);
    }
    return found;
}

bool wrote(const RecordingSurface &surface, const std::string &text)
{
    return std::any_of(surface.calls.begin(), surface.calls.end(), [&](const std::string &call) {
        return call.rfind("text ", 0) == 0 && call.size() >= text.size() &&
               call.compare(call.size() - text.size(), text.size(), text) == 0;
    });
}

TEST(CalibrationPageTest, DrawsBothBarsTheirTicksNumbersLengthsAndInstruction)
{
    const int dpi = 600;
    const double ppm = PixelsPerMmFor(dpi);
    const std::int32_t width = pixels(200, dpi), height = pixels(287, dpi);
    RecordingSurface surface(20);
    DrawCalibrationPage(surface, width, height, ppm);

    const CalibrationBars bars = CalibrationBarLengths(width, height, ppm);
    EXPECT_TRUE(wrote(surface, "Barre horizontale\u00a0: 170 mm"));
    EXPECT_TRUE(wrote(surface, "Barre verticale\u00a0: 260 mm"));
    EXPECT_TRUE(
        wrote(surface, "Mesurez chaque barre avec une règle, du trait 0 au dernier grand trait,"));
    EXPECT_TRUE(
        wrote(surface,
              "puis tapez les longueurs mesurées, en millimètres, dans la fenêtre d'étalonnage."));
    // Numbered every centimetre: 1 to 17 across and 1 to 26 down.
    for (int cm = 1; cm <= 26; ++cm)
        EXPECT_TRUE(wrote(surface, ' ' + std::to_string(cm))) << cm;

    const auto px = [ppm](double mm) { return long(std::lround(mm * ppm)); };
    const long line = px(kCalibrationLineMm);
    // Vertical strokes (the horizontal bar's ticks) start at the bar or above
    // it; the end strokes are the only ones above it.
    std::vector<long> endsAcross, endsDown, ticksAcross;
    for (const auto &l : callsOf(surface, "line")) {
        ASSERT_EQ(l.size(), 4u);
        const bool vertical = l[0] == l[2];
        if (vertical && l[1] < line - 1)
            endsAcross.push_back(l[0]);
        if (!vertical && l[0] < line - 1)
            endsDown.push_back(l[1]);
        if (vertical && l[1] == line)
            ticksAcross.push_back(l[0]);
        // Nothing leaves the printable area.
        for (std::size_t k = 0; k < 4; k += 2) {
            EXPECT_GE(l[k], 0);
            EXPECT_LT(l[k], width);
            EXPECT_GE(l[k + 1], 0);
            EXPECT_LT(l[k + 1], height);
        }
    }
    ASSERT_FALSE(endsAcross.empty());
    ASSERT_FALSE(endsDown.empty());
    const auto span = [](const std::vector<long> &v) {
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        return double(*high - *low);
    };
    // The two ends are the bar's length apart (the strokes' own width aside).
    const double strokePx = std::lround(0.2 * ppm) - 1;
    EXPECT_NEAR(span(endsAcross) - strokePx, bars.horizontalMm * ppm, 1.0);
    EXPECT_NEAR(span(endsDown) - strokePx, bars.verticalMm * ppm, 1.0);
    // One tick a millimetre between the ends (each a stroke of a few lines).
    std::sort(ticksAcross.begin(), ticksAcross.end());
    ticksAcross.erase(std::unique(ticksAcross.begin(), ticksAcross.end()), ticksAcross.end());
    EXPECT_GE(ticksAcross.size(), std::size_t(bars.horizontalMm - 1));
}

// Laid along a bar's line, a ruler meets that bar's ink from its 0 stroke to
// its last one, and nothing else: no stroke of the other bar runs on it.
TEST(CalibrationPageTest, EachBarsLineCarriesOnlyItsOwnInkBetweenItsEnds)
{
    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const double ppm = PixelsPerMmFor(dpi);
        const std::int32_t width = pixels(200, dpi), height = pixels(287, dpi);
        RecordingSurface surface(20);
        DrawCalibrationPage(surface, width, height, ppm);
        const CalibrationBars bars = CalibrationBarLengths(width, height, ppm);

        const auto px = [ppm](double mm) { return long(std::lround(mm * ppm)); };
        const long line = px(kCalibrationLineMm);
        const long halfWidth = long(std::lround(kCalibrationBarWidthMm * ppm)) / 2 + 1;
        const long start = px(kCalibrationStartMm) - halfWidth;
        const long endAcross = px(kCalibrationStartMm + bars.horizontalMm) + halfWidth;
        const long endDown = px(kCalibrationStartMm + bars.verticalMm) + halfWidth;
        int onAcross = 0, onDown = 0;
        for (const auto &l : callsOf(surface, "line")) {
            const long x1 = std::min(l[0], l[2]), x2 = std::max(l[0], l[2]);
            const long y1 = std::min(l[1], l[3]), y2 = std::max(l[1], l[3]);
            // Meets the horizontal bar's line: only within its ends.
            if (y1 <= line && line <= y2) {
                ++onAcross;
                EXPECT_GE(x1, start)
                    << "line " << l[0] << ' ' << l[1] << ' ' << l[2] << ' ' << l[3];
                EXPECT_LE(x2, endAcross)
                    << "line " << l[0] << ' ' << l[1] << ' ' << l[2] << ' ' << l[3];
            }
            if (x1 <= line && line <= x2) {
                ++onDown;
                EXPECT_GE(y1, start)
                    << "line " << l[0] << ' ' << l[1] << ' ' << l[2] << ' ' << l[3];
                EXPECT_LE(y2, endDown)
                    << "line " << l[0] << ' ' << l[1] << ' ' << l[2] << ' ' << l[3];
            }
        }
        // The bars themselves and their ticks were seen.
        EXPECT_GT(onAcross, bars.horizontalMm);
        EXPECT_GT(onDown, bars.verticalMm);
    }
}

} // namespace
} // namespace galbures
