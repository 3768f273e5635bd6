/*
 * Runs PrepareSheet on a fake printer resolution and fake radii, then checks its return value, the
 * messages it gives and what it leaves in SheetParameters. One table pins the pixel scales for
 * several resolutions, another the radius checks with their messages and final radii. The last
 * test swaps in a source that throws, which fixes the order of work: resolution first, radii
 * after. Every test builds its own fakes and sheet, so no state passes between cases.
 */
#include "RecordingSurface.h"
#include "SheetFailure.h"
#include "SheetParameters.h"
#include "WindowFakes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace galbures {
namespace {

using test::FakeInputs;
using test::RecordingNotice;

class FixedPrinter final : public ResolutionSource {
public:
    explicit FixedPrinter(int dotsPerInch)
        : m_dotsPerInch(dotsPerInch)
    { }
    int verticalResolution() override { return m_dotsPerInch; }

private:
    int m_dotsPerInch;
};

class MissingPrinter final : public ResolutionSource {
public:
    int verticalResolution() override
    {
        // Leaves by exception instead of returning a value, so PrepareSheet has no resolution to
        // go on with and the failure reaches the test's catch.
        throw SheetFailure("Aucune imprimante par défaut sélectionnée");
    }
};

struct ResolutionCase {
    int dotsPerInch;
    // Dots per inch over 25.4: for 300 dpi, 300 / 25.4 is stored as 11.811023622047244.
    double pixelsPerMm;
    double pixelsPerCm;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as "96 dpi" rather
// than as raw bytes.
void PrintTo(const ResolutionCase &c, std::ostream *os) { *os << c.dotsPerInch << " dpi"; }

class PrepareSheetScale : public testing::TestWithParam<ResolutionCase> { };

// Exact doubles: the quotient is taken in extended precision, then stored.
TEST_P(PrepareSheetScale, StoresTheExactDoubles)
{
    const ResolutionCase &c = GetParam();
    FixedPrinter printer(c.dotsPerInch);
    FakeInputs inputs;
    RecordingNotice notice;
    SheetParameters sheet;
    ASSERT_TRUE(PrepareSheet(sheet, printer, inputs, notice));
    // EXPECT_DOUBLE_EQ would not do here: it accepts a difference of 4 units in the last place, so
    // the plain double division would pass too.
    EXPECT_EQ(sheet.PixelsPerMm, c.pixelsPerMm);
    EXPECT_EQ(sheet.PixelsPerCm, c.pixelsPerCm);
}

INSTANTIATE_TEST_SUITE_P(PrinterResolutions, PrepareSheetScale,
                         testing::Values(
                             // A double division would give 3.7795275590551185.
                             ResolutionCase{96, 3.779527559055118, 37.79527559055118},
                             ResolutionCase{100, 3.937007874015748, 39.37007874015748},
                             // 120 / 2.54 would give 47.244094488188978: ten times the stored
                             // double is not the direct quotient.
                             ResolutionCase{120, 4.7244094488188972, 47.244094488188971},
                             ResolutionCase{300, 11.811023622047244, 118.11023622047244},
                             ResolutionCase{600, 23.622047244094489, 236.22047244094489}),
                         [](const testing::TestParamInfo<ResolutionCase> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // "96 dpi" of PrintTo, with its space, cannot serve here.
                             return std::to_string(info.param.dotsPerInch) + "dpi";
                         });

// The texts the user reads, as written here rather than taken from the code.
const char *const kZeroText = "Un rayon de 0 est interdit !";
const char *const kExchangeText =
    "Le maximum étant inférieur au minimum, le maximum et le minimum seront inversés !";

struct RadiiCase {
    const char *name;
    std::int32_t minimum;
    std::int32_t maximum;
    bool goesOn;
    // The whole list is compared, in order: a missing message fails the case, and so does an extra
    // one.
    std::vector<std::string> messages;
    // The radii expected after the call. An exchange shows here (50 and 10 become 10 and 50),
    // while refused radii stay as they were read (10 and 0 remain 10 and 0).
    std::int32_t minRadius;
    std::int32_t maxRadius;
};

void PrintTo(const RadiiCase &c, std::ostream *os) { *os << c.name; }

class PrepareSheetRadii : public testing::TestWithParam<RadiiCase> { };

TEST_P(PrepareSheetRadii, ChecksZeroThenOrder)
{
    const RadiiCase &c = GetParam();
    FixedPrinter printer(600);
    FakeInputs inputs;
    inputs.minimum = c.minimum;
    inputs.maximum = c.maximum;
    RecordingNotice notice;
    SheetParameters sheet;
    EXPECT_EQ(PrepareSheet(sheet, printer, inputs, notice), c.goesOn);
    EXPECT_EQ(notice.texts, c.messages);
    EXPECT_EQ(sheet.MinRadius, c.minRadius);
    EXPECT_EQ(sheet.MaxRadius, c.maxRadius);
}

INSTANTIATE_TEST_SUITE_P(
    RadiusChecks, PrepareSheetRadii,
    testing::Values(RadiiCase{"InOrder", 10, 50, true, {}, 10, 50},
                    RadiiCase{"Equal", 20, 20, true, {}, 20, 20},
                    RadiiCase{"NegativeMinimumPasses", -5, 20, true, {}, -5, 20},
                    RadiiCase{"ReversedAreExchanged", 50, 10, true, {kExchangeText}, 10, 50},
                    RadiiCase{"ZeroMinimum", 0, 50, false, {kZeroText}, 0, 50},
                    // The order check does not run after a refusal.
                    RadiiCase{"ZeroMaximumBelowMinimum", 10, 0, false, {kZeroText}, 10, 0},
                    RadiiCase{"BothZero", 0, 0, false, {kZeroText}, 0, 0}),
    [](const testing::TestParamInfo<RadiiCase> &info) { return std::string(info.param.name); });

// The resolution is asked first: its failure comes before the radii are
// read, so even a zero radius gives no message.
TEST(PrepareSheet, PrinterFailureComesBeforeTheRadii)
{
    MissingPrinter printer;
    FakeInputs inputs;
    inputs.minimum = 0;
    RecordingNotice notice;
    SheetParameters sheet;
    // A marker that differs from the input's 0, so that a write to MinRadius before the failure
    // would show.
    sheet.MinRadius = 123;
    try {
        PrepareSheet(sheet, printer, inputs, notice);
        // Reached if PrepareSheet returns normally; FAIL also leaves the test, so the checks below
        // run only after the expected exception.
        FAIL() << "no failure";
    } catch (const SheetFailure &failure) {
        EXPECT_STREQ(failure.what(), "Aucune imprimante par défaut sélectionnée");
    }
    EXPECT_EQ(inputs.reads, 0);
    EXPECT_TRUE(notice.texts.empty());
    EXPECT_EQ(sheet.MinRadius, 123);
}

} // namespace
} // namespace galbures
