/*
 * Checks the arc sheet through the calls it makes on a recording surface, kept as strings in
 * order, rather than through pixels. Tables of cases compare the whole list of calls, for a full
 * sheet and for a band of rows. Two large sheets are checked by arithmetic on the numbers parsed
 * from those strings. The failure cases expect a SheetFailure with a given text and nothing drawn,
 * and the last table checks ArcCount alone. Each drawing test gives the same radii to the sheet
 * parameters and to the fake inputs.
 */
#include "ArcSheet.h"
#include "RecordingSurface.h"
#include "SheetFailure.h"
#include "SheetParameters.h"
#include "WindowFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace galbures {
namespace {

using test::FakeInputs;
using test::RecordingSurface;

SheetParameters sheetScaled(double pixelsPerMm, std::int32_t minimum, std::int32_t maximum)
{
    SheetParameters sheet;
    sheet.PixelsPerMm = pixelsPerMm;
    sheet.PixelsPerCm = PixelsPerCmFor(pixelsPerMm);
    sheet.MinRadius = minimum;
    sheet.MaxRadius = maximum;
    return sheet;
}

// At 100 dpi the scale is 100 / 25.4, about 3.937 pixels per mm.
SheetParameters sheetAt(int dotsPerInch, std::int32_t minimum, std::int32_t maximum)
{
    return sheetScaled(PixelsPerMmFor(dotsPerInch), minimum, maximum);
}

// Keeps what would leave a mark, in order, and drops the "height" and "width" measurements.
std::vector<std::string> drawingCalls(const std::vector<std::string> &calls)
{
    std::vector<std::string> drawn;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(drawn), [](const std::string &c) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        return c.rfind("text ", 0) == 0 || c.rfind("arc ", 0) == 0;
    });
    return drawn;
}

// The call must begin with "arc ", whose four characters are skipped. The eight numbers are the
// circle's rectangle (left, top, right, bottom), then the right and the left point that limit the
// arc, x before y. They are read as long long so that the tests can multiply them without
// overflow.
std::vector<long long> arcArguments(const std::string &call)
{
    std::istringstream in(call.substr(4));
    std::vector<long long> values;
    long long v = 0;
    while (in >> v)
        values.push_back(v);
    return values;
}

struct SheetCase {
    const char *name;
    double pixelsPerMm;
    std::int32_t pageWidth;
    // The surface's answer for the height of "T". Half of it, h, sets the layout: the first label
    // at h, its arc from 4h, and each following pair 4h lower.
    std::int32_t heightOfT;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
    // The unit of the three values above: millimetres if true, centimetres if false.
    bool millimetres;
    std::vector<std::string> expected; // every call, in order
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const SheetCase &c, std::ostream *os) { *os << c.name; }

class DrawArcSheetCalls : public testing::TestWithParam<SheetCase> { };

TEST_P(DrawArcSheetCalls, MakesExactlyTheseCalls)
{
    const SheetCase &c = GetParam();
    RecordingSurface surface(c.heightOfT);
    DrawArcSheet(surface, c.pageWidth, sheetScaled(c.pixelsPerMm, c.minimum, c.maximum),
                 FakeInputs(c.minimum, c.maximum, c.step, c.millimetres));
    EXPECT_EQ(surface.calls, c.expected);
}

// Label widths are 6 per character + 1 (RecordingSurface), so a 13-character
// label is 79 wide and starts 39 left of the centre line.
//
// The worked example: 20 to 60 mm in steps of 15 at 100 dpi on a page 300
// wide, labels 20 high.
const std::vector<std::string> kWorkedExampleCalls = {"height T",
                                                      "width Rayon = 65 mm",
                                                      "text 111 10 Rayon = 65 mm",
                                                      "arc -106 40 406 552 406 89 -106 89",
                                                      "width Rayon = 50 mm",
                                                      "text 111 50 Rayon = 50 mm",
                                                      "arc -47 80 347 474 347 149 -47 149",
                                                      "width Rayon = 35 mm",
                                                      "text 111 90 Rayon = 35 mm",
                                                      "arc 12 120 288 396 288 258 12 258",
                                                      "width Rayon = 20 mm",
                                                      "text 111 130 Rayon = 20 mm",
                                                      "arc 71 160 229 318 229 239 71 239"};

// In the first case h = 20 / 2 = 10 and the centre is x = 300 / 2 = 150. The 65 mm radius is
// 255.9, so 256 px: the rectangle runs from 150 - 256 = -106 to 406 and from 40 to 40 + 512 = 552.
// The circle's centre is at y = 296, and it crosses the page's edges sqrt(256² - 150²) = 207 rows
// higher, at 89, the height of both limiting points. The 20 mm circle, 79 px, fits the page, so
// its points stay level with its centre, 160 + 79 = 239.
INSTANTIATE_TEST_SUITE_P(
    WorkedSheets, DrawArcSheetCalls,
    testing::Values(
        // 40 is not a multiple of 15: the largest radius drawn is 65.
        SheetCase{"MillimetresWithPartialStep", PixelsPerMmFor(100), 300, 20, 20, 60, 15, true,
                  kWorkedExampleCalls},
        // A height of 21 still halves to 10.
        SheetCase{"CentimetresOddTextHeight",
                  PixelsPerMmFor(100),
                  300,
                  21,
                  1,
                  3,
                  1,
                  false,
                  {"height T", "width Rayon = 3 cm", "text 114 10 Rayon = 3 cm",
                   "arc 32 40 268 276 268 158 32 158", "width Rayon = 2 cm",
                   "text 114 50 Rayon = 2 cm", "arc 71 80 229 238 229 159 71 159",
                   "width Rayon = 1 cm", "text 114 90 Rayon = 1 cm",
                   "arc 111 120 189 198 189 159 111 159"}},
        SheetCase{"MinimumEqualsMaximum",
                  PixelsPerMmFor(100),
                  300,
                  20,
                  20,
                  20,
                  7,
                  true,
                  {"height T", "width Rayon = 20 mm", "text 111 10 Rayon = 20 mm",
                   "arc 71 40 229 198 229 119 71 119"}},
        // 65 mm is 256 px, and 513 halves to 256: the circle touches both
        // edges and its rays stay level with the centre.
        SheetCase{"RadiusEqualsHalfWidth",
                  PixelsPerMmFor(100),
                  513,
                  20,
                  65,
                  65,
                  1,
                  true,
                  {"height T", "width Rayon = 65 mm", "text 217 10 Rayon = 65 mm",
                   "arc 0 40 512 552 512 296 0 296"}},
        // A negative step gives a negative count: the height is asked, then
        // nothing is drawn.
        SheetCase{
            "NegativeArcCount", PixelsPerMmFor(100), 300, 20, 10, 50, -1, false, {"height T"}},
        // 1 x 2.5 and 3 x 2.5 are ties: to even, b = 2 and 8, not 3 and 8.
        SheetCase{"RadiiOnATieRoundToEven",
                  2.5,
                  300,
                  20,
                  1,
                  3,
                  2,
                  true,
                  {"height T", "width Rayon = 3 mm", "text 114 10 Rayon = 3 mm",
                   "arc 142 40 158 56 158 48 142 48", "width Rayon = 1 mm",
                   "text 114 50 Rayon = 1 mm", "arc 148 80 152 84 152 82 148 82"}}),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

struct BandCase {
    const char *name;
    // The first and the last row of the band. A last row before the first, as in {0, -1}, leaves
    // no rows.
    VisibleBand band;
    std::vector<std::string> expected; // every call, in order
};

void PrintTo(const BandCase &c, std::ostream *os) { *os << c.name; }

class DrawArcSheetInABand : public testing::TestWithParam<BandCase> { };

// The worked example (labels 20 high at 10, 50, 90, 130; arcs from 40, 80,
// 120, 160 down to 552, 474, 396, 318) seen through a band of rows: only
// what can reach the band is measured and drawn, exactly as on the page.
TEST_P(DrawArcSheetInABand, SkipsWhatCannotReachTheBand)
{
    // Height, page width and radii are those of the worked example, so what is expected here is a
    // selection of its calls, with the same coordinates.
    RecordingSurface surface(20);
    DrawArcSheet(surface, 300, sheetAt(100, 20, 60), FakeInputs(20, 60, 15, true), GetParam().band);
    EXPECT_EQ(surface.calls, GetParam().expected);
}

// A label counts as reaching rows above its own position: the one at 50 is drawn for rows 45 to
// 49. The largest arc ends at 552, and with the two extra rows it still reaches a band starting at
// 554 but not one starting at 555. The height is asked for even when no row is visible, while a
// width is asked for only when its label is drawn.
INSTANTIATE_TEST_SUITE_P(
    Bands, DrawArcSheetInABand,
    testing::Values(BandCase{"TopRowsShowOnlyTheFirstLabel",
                             {0, 5},
                             {"height T", "width Rayon = 65 mm", "text 111 10 Rayon = 65 mm"}},
                    // The label's cell is painted after the arc, and covers it.
                    BandCase{"FirstArcAndTheSecondLabelOverIt",
                             {45, 49},
                             {"height T", "arc -106 40 406 552 406 89 -106 89",
                              "width Rayon = 50 mm", "text 111 50 Rayon = 50 mm"}},
                    // A one-pixel pen may light two rows past the rectangle's bottom.
                    BandCase{"JustBelowTheLargestArc",
                             {554, 600},
                             {"height T", "arc -106 40 406 552 406 89 -106 89"}},
                    BandCase{"BelowEverything", {555, 10000}, {"height T"}},
                    BandCase{"NoRows", {0, -1}, {"height T"}},
                    BandCase{"TheWholePage", {0, 10000}, kWorkedExampleCalls}),
    [](const testing::TestParamInfo<BandCase> &info) { return std::string(info.param.name); });

// 100 m at 1200 dpi: b = 4 724 409 px, b squared far beyond 32 bits.
TEST(DrawArcSheet, HugeRadiusHalfChordIsTheExactRoundedSquareRoot)
{
    constexpr std::int32_t kPageWidth = 9921; // A4 at 1200 dpi
    RecordingSurface surface(150);
    DrawArcSheet(surface, kPageWidth, sheetAt(1200, 10000, 10000),
                 FakeInputs(10000, 10000, 1, false));

    const std::vector<std::string> drawn = drawingCalls(surface.calls);
    // Equal minimum and maximum give one radius, so one label followed by its arc.
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<long long> a = arcArguments(drawn[1]);
    ASSERT_EQ(a.size(), 8u);
    // Both the x of the centre line and half the page's width: 9921 / 2 = 4960.
    const long long r = kPageWidth / 2;
    const long long top = a[1];
    const long long b = a[2] - r;
    // 10 000 cm are 100 000 mm, and 100 000 x 1200 / 25.4 = 4 724 409.4.
    EXPECT_EQ(b, 4724409);
    EXPECT_EQ(a[0], r - b);
    // The rectangle is as high as it is wide, so the arc belongs to a circle.
    EXPECT_EQ(a[3], top + 2 * b);
    EXPECT_EQ(a[4], r + b);
    EXPECT_EQ(a[6], r - b);
    EXPECT_EQ(a[5], a[7]);

    // d = round(sqrt(n)) exactly when (2d - 1)^2 <= 4n < (2d + 1)^2.
    const long long d = top + b - a[5];
    // By Pythagoras, the square of the exact height at the page's edge. It is about 2.2e13, so
    // even 4n fits easily in 64 bits.
    const long long n = b * b - r * r;
    // d - 1/2 <= sqrt(n) < d + 1/2, doubled and squared: whole numbers only, so the check has no
    // rounding of its own.
    EXPECT_LE((2 * d - 1) * (2 * d - 1), 4 * n);
    EXPECT_LT(4 * n, (2 * d + 1) * (2 * d + 1));
    // Across half the page the arc sinks only about 4960² / (2 x 4 724 409) = 2.6 rows. If d
    // equalled b, that small drop would be lost.
    EXPECT_LT(d, b);
}

// 1 to 10 000 by 1 is 10 000 radii: ArcCount is 9 999, plus the minimum.
TEST(DrawArcSheet, LargestSheetDrawsEveryRadiusDownwards)
{
    RecordingSurface surface(150);
    DrawArcSheet(surface, 9921, sheetAt(1200, 1, 10000), FakeInputs(1, 10000, 1, true));

    // One "height" call, then width, text and arc for each radius. This is fatal because the loop
    // below reads three entries at a time.
    ASSERT_EQ(surface.calls.size(), 1u + 3u * 10000u);
    // Half of the text height 150, where the first label goes.
    long long expectedTop = 75;
    std::int32_t expectedRadius = 10000;
    for (std::size_t i = 1; i < surface.calls.size(); i += 3) {
        const std::string label = "Rayon = " + std::to_string(expectedRadius) + " mm";
        ASSERT_EQ(surface.calls[i], "width " + label);
        const std::string text = surface.calls[i + 1];
        // Only the end of the call is compared, as x changes with the label's width. The leading
        // space keeps 75 from matching 175.
        const std::string expectedPosition = ' ' + std::to_string(expectedTop) + ' ' + label;
        ASSERT_EQ(text.compare(text.size() - expectedPosition.size(), std::string::npos,
                               expectedPosition),
                  0)
            << text;
        ASSERT_EQ(surface.calls[i + 2].rfind("arc ", 0), 0u);
        // The arc starts three half-heights below its label, 3 x 75 = 225, and the next label
        // follows four below this one, 4 x 75 = 300.
        ASSERT_EQ(arcArguments(surface.calls[i + 2])[1], expectedTop + 225);
        // Without a band nothing is skipped, however far down it lies: the last label is at 75 +
        // 9999 x 300 = 2 999 775.
        expectedTop += 300;
        --expectedRadius;
    }
    // Counting down from 10 000 ends at 0 only if the last radius drawn was 1.
    EXPECT_EQ(expectedRadius, 0);
}

struct FailureCase {
    const char *name;
    int dotsPerInch;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
    // The exact text expected from the exception's what().
    const char *message;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class DrawArcSheetFailures : public testing::TestWithParam<FailureCase> { };

TEST_P(DrawArcSheetFailures, ThrowBeforeAnythingIsDrawn)
{
    const FailureCase &c = GetParam();
    // One surface records both passes, so the check after the loop covers them together.
    RecordingSurface surface(20);
    // A band that meets nothing changes nothing of what fails.
    for (const std::optional<VisibleBand> band :
         {std::optional<VisibleBand>(), std::optional<VisibleBand>({0, -1})}) {
        SCOPED_TRACE(band ? "with an empty band" : "without a band");
        try {
            DrawArcSheet(surface, 300, sheetAt(c.dotsPerInch, c.minimum, c.maximum),
                         FakeInputs(c.minimum, c.maximum, c.step, false), band);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "no failure";
        } catch (const SheetFailure &failure) {
            // Compares the characters, not the two pointers.
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
    // Measuring before the failure is allowed; only text and arcs are ruled out.
    EXPECT_TRUE(drawingCalls(surface.calls).empty());
}

// The two zero steps differ as in floating-point arithmetic: (50 - 10) / 0 is a division by zero,
// (20 - 20) / 0 an invalid operation. In the last case the radius exceeds 2 147 483 647, the
// largest 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    DrawingErrors, DrawArcSheetFailures,
    testing::Values(FailureCase{"ZeroStep", 600, 10, 50, 0, kFloatZeroDivide},
                    FailureCase{"ZeroStepOverZeroSpan", 600, 20, 20, 0, kFloatInvalidOperation},
                    // 10 000 cm at 600 000 dpi is 2.4e9 device pixels.
                    FailureCase{"DeviceRadiusBeyond32Bits", 600000, 10000, 10000, 1,
                                kFloatOverflow}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

struct CountCase {
    const char *name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
    // Steps above the minimum, so a sheet with a count of zero or more draws one radius more than
    // this.
    std::int32_t expected;
};

class ArcCountCeiling : public testing::TestWithParam<CountCase> { };

TEST_P(ArcCountCeiling, IsTheCeilingOfTheQuotient)
{
    const CountCase &c = GetParam();
    EXPECT_EQ(ArcCount(c.minimum, c.maximum, c.step), c.expected);
}

// 40 / 15 = 2.67 gives 3, but so would rounding to nearest; 31 / 3 = 10.33 giving 11 is what tells
// a ceiling from it. A step far beyond the span still counts once: 2 / 1000 gives 1. For 41 / -15
// = -2.73 the ceiling is -2.
INSTANTIATE_TEST_SUITE_P(
    Counts, ArcCountCeiling,
    testing::Values(CountCase{"Multiple", 10, 50, 1, 40}, CountCase{"Remainder", 20, 60, 15, 3},
                    CountCase{"SmallRemainder", 0, 31, 3, 11},
                    CountCase{"StepBeyondSpan", 1, 3, 1000, 1}, CountCase{"EmptySpan", 7, 7, 3, 0},
                    // Truncated toward zero; a negative fraction adds nothing.
                    CountCase{"NegativeStep", 20, 61, -15, -2}),
    [](const testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures
