#include "CalibrationPage.h"
#include "RecordingSurface.h"
#include "SheetParameters.h"
#include "Units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace galbures {
namespace {

using test::RecordingSurface;

struct AreaCase {
    const char *name;
    double widthMm, heightMm; // printable area
    int dotsPerInch;
    std::int32_t horizontalMm, verticalMm;
};

void PrintTo(const AreaCase &c, std::ostream *os) { *os << c.name; }

std::int32_t pixels(double mm, int dotsPerInch)
{
    return static_cast<std::int32_t>(std::floor(mm * dotsPerInch / kMillimetresPerInch));
}

class CalibrationBarsTest : public ::testing::TestWithParam<AreaCase> { };

TEST_P(CalibrationBarsTest, AreTheLongestWholeMillimetresThatFitInWholePixels)
{
    const AreaCase &c = GetParam();
    const double ppm = PixelsPerMmFor(c.dotsPerInch);
    const CalibrationBars bars = CalibrationBarLengths(pixels(c.widthMm, c.dotsPerInch),
                                                       pixels(c.heightMm, c.dotsPerInch), ppm);
    EXPECT_EQ(bars.horizontalMm, c.horizontalMm);
    EXPECT_EQ(bars.verticalMm, c.verticalMm);
    // Each is a whole number of pixels, its length within the tolerance.
    for (const std::int32_t mm : {bars.horizontalMm, bars.verticalMm})
        EXPECT_LE(std::abs(std::round(mm * ppm) / ppm - mm), kCalibrationInkToleranceMm) << mm;
}

INSTANTIATE_TEST_SUITE_P(
    Papers, CalibrationBarsTest,
    ::testing::Values(
        // The generic PDF printer: 18 pt margins at the sides, 36 pt top and bottom.
        // 171.2 mm of room across, 244.6 mm down; 170 mm is 4015.75 pixels at
        // 600 dpi, 4016 of them 170.011 mm.
        AreaCase{"A4Generic600", 559 * kMillimetresPerPoint, 770 * kMillimetresPerPoint, 600, 170,
                 244},
        AreaCase{"A4Generic300", 559 * kMillimetresPerPoint, 770 * kMillimetresPerPoint, 300, 170,
                 244},
        // 176.2 mm of room across and just under 227 mm down; at 300 dpi, 226
        // to 224 mm are no whole number of pixels within 0.015 mm: 223 mm is
        // 2634 of them, 223.012 mm.
        AreaCase{"LetterGeneric600", 576 * kMillimetresPerPoint, 720 * kMillimetresPerPoint, 600,
                 175, 225},
        AreaCase{"LetterGeneric300", 576 * kMillimetresPerPoint, 720 * kMillimetresPerPoint, 300,
                 175, 223},
        // Driverless printers: 5 mm at the sides, 4 at the top, 6 at the bottom.
        AreaCase{"A4Driverless1200", 200, 287, 1200, 172, 259},
        AreaCase{"LetterDriverless600", 205.9, 269.4, 600, 178, 241},
        // A PDF file's whole A4 page.
        AreaCase{"A4WholePage1200", 210, 297, 1200, 182, 269},
        // A 62 x 100 mm label with 3 mm margins.
        AreaCase{"Label300", 56, 94, 300, 27, 64}),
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

CalibrationPageFacts someFacts(bool landscape = false)
{
    CalibrationPageFacts facts;
    facts.printer = "Laser du bureau (bureau)";
    facts.paper = landscape ? "A4 paysage" : "A4 portrait";
    facts.dotsPerInch = 600;
    facts.date = "4 janvier 2027";
    facts.landscape = landscape;
    return facts;
}

TEST(CalibrationPageTest, DrawsBothBarsTheirNumbersLengthsInstructionsAndWhereItWasPrinted)
{
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "paysage" : "portrait");
        const int dpi = 600;
        const double ppm = PixelsPerMmFor(dpi);
        const std::int32_t width = pixels(200, dpi), height = pixels(287, dpi);
        RecordingSurface surface(20);
        DrawCalibrationPage(surface, width, height, ppm, someFacts(landscape));

        // A portrait page's horizontal bar runs across the sheet, a lying
        // page's along it.
        EXPECT_TRUE(wrote(surface, landscape ? "Barre horizontale (en long)\u00a0: 172 mm"
                                             : "Barre horizontale (en travers)\u00a0: 172 mm"));
        EXPECT_TRUE(wrote(surface, landscape ? "Barre verticale (en travers)\u00a0: 259 mm"
                                             : "Barre verticale (en long)\u00a0: 259 mm"));
        EXPECT_TRUE(wrote(surface, "Mesurez chaque barre avec une règle, du bord extérieur du "
                                   "trait 0 au bord extérieur du dernier trait, puis tapez les "
                                   "longueurs mesurées, en millimètres, dans la fenêtre "
                                   "d'étalonnage."));
        EXPECT_TRUE(wrote(surface, "Imprimante\u00a0: Laser du bureau (bureau)"));
        EXPECT_TRUE(wrote(surface, std::string("Papier ") +
                                       (landscape ? "A4 paysage" : "A4 portrait") +
                                       ", 600\u00a0ppp, le 4 janvier 2027, imprimée sans "
                                       "correction"));
        // Numbered every centimetre from 0: twice 0 to 17, and 18 to 25 down.
        std::vector<int> numbers(26);
        for (const std::string &call : surface.calls) {
            std::istringstream in(call);
            std::string word, label, more;
            long x = 0, y = 0;
            in >> word >> x >> y >> label;
            if (word == "text" && !(in >> more) && !label.empty() &&
                label.find_first_not_of("0123456789") == std::string::npos)
                ++numbers.at(std::stoul(label));
        }
        for (int cm = 0; cm <= 25; ++cm)
            EXPECT_EQ(numbers[cm], cm <= 17 ? 2 : 1) << cm;
    }
}

// Where the ink of the recorded lines lies along a bar's line, in device
// pixels, each line drawn with a one-pixel pen centred on it: a line across
// the bar's line covers half a pixel on either side of it; one along it
// covers its length and, at the most, half a pixel beyond each end.
struct InkRun {
    double first = 1e9, last = -1e9;
    double length() const { return last - first; }
};

InkRun inkOn(const RecordingSurface &surface, long line, bool horizontal, bool withLinesAlong)
{
    InkRun run;
    for (const auto &l : callsOf(surface, "line")) {
        const long a1 = horizontal ? l[0] : l[1], a2 = horizontal ? l[2] : l[3];
        const long c1 = horizontal ? l[1] : l[0], c2 = horizontal ? l[3] : l[2];
        const bool across = a1 == a2;
        if (across ? !(std::min(c1, c2) <= line && line <= std::max(c1, c2)) : c1 != line)
            continue;
        if (!across && !withLinesAlong)
            continue;
        run.first = std::min(run.first, std::min(a1, a2) - 0.5);
        run.last = std::max(run.last, std::max(a1, a2) + 0.5);
    }
    return run;
}

// Laid along a bar's line, a ruler meets that bar's ink from the outer
// edge of its 0 stroke to the outer edge of its last one, the bar's length
// in whole pixels, and nothing else: no stroke of the other bar runs on it.
TEST(CalibrationPageTest, EachBarsInkRunsItsLengthAndItsLineCarriesNothingElse)
{
    for (const int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const double ppm = PixelsPerMmFor(dpi);
        const std::int32_t width = pixels(200, dpi), height = pixels(287, dpi);
        RecordingSurface surface(20);
        DrawCalibrationPage(surface, width, height, ppm, someFacts());
        const CalibrationBars bars = CalibrationBarLengths(width, height, ppm);

        const auto px = [ppm](double mm) { return long(std::lround(mm * ppm)); };
        const long line = px(kCalibrationLineMm);
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
            const std::int32_t lengthMm = horizontal ? bars.horizontalMm : bars.verticalMm;
            const InkRun ink = inkOn(surface, line, horizontal, true);
            // The bar's start is the outer edge of its 0 stroke.
            EXPECT_DOUBLE_EQ(ink.first, px(kCalibrationStartMm) - 0.5);
            EXPECT_DOUBLE_EQ(ink.length(), std::round(lengthMm * ppm));
            EXPECT_LE(std::abs(ink.length() / ppm - lengthMm), kCalibrationInkToleranceMm);
            // The end strokes alone give those ends: the bar's own ends lie
            // inside them, however a line's ends are drawn.
            const InkRun ends = inkOn(surface, line, horizontal, false);
            EXPECT_DOUBLE_EQ(ends.first, ink.first);
            EXPECT_DOUBLE_EQ(ends.last, ink.last);
        }

        // Nothing leaves the printable area.
        for (const auto &l : callsOf(surface, "line")) {
            ASSERT_EQ(l.size(), 4u);
            for (std::size_t k = 0; k < 4; k += 2) {
                EXPECT_GE(l[k], 0);
                EXPECT_LT(l[k], width);
                EXPECT_GE(l[k + 1], 0);
                EXPECT_LT(l[k + 1], height);
            }
        }
        // No text on either bar's line.
        const long textHeight = 20;
        for (const std::string &call : surface.calls) {
            if (call.rfind("text ", 0) != 0)
                continue;
            std::istringstream in(call.substr(5));
            long x = 0, y = 0;
            in >> x >> y;
            std::string rest;
            std::getline(in, rest);
            const long right = x + RecordingSurface::widthOf(rest.substr(1));
            EXPECT_FALSE(y <= line && line < y + textHeight) << call;
            EXPECT_FALSE(x <= line && line < right) << call;
        }
    }
}

// The texts as drawn: where each cell lies, and what it says.
struct TextCell {
    long x, y, right;
    std::string text;
};

std::vector<TextCell> textCells(const RecordingSurface &surface)
{
    std::vector<TextCell> cells;
    for (const std::string &call : surface.calls) {
        if (call.rfind("text ", 0) != 0)
            continue;
        std::istringstream in(call.substr(5));
        TextCell cell{};
        in >> cell.x >> cell.y;
        std::getline(in, cell.text);
        cell.text.erase(0, 1);
        cell.right = cell.x + RecordingSurface::widthOf(cell.text);
        cells.push_back(cell);
    }
    return cells;
}

// On a page too narrow for the texts' lines, as a small label is, they are
// broken between words to the page's width, and no text covers another.
TEST(CalibrationPageTest, TextsKeepToThePageAndNoneCoversAnother)
{
    struct Page {
        double widthMm, heightMm;
        int dpi;
    };
    for (const Page page : {Page{200, 287, 600}, Page{56, 94, 300}, Page{56, 94, 600}}) {
        SCOPED_TRACE(std::to_string(page.widthMm) + " mm at " + std::to_string(page.dpi));
        const double ppm = PixelsPerMmFor(page.dpi);
        const std::int32_t width = pixels(page.widthMm, page.dpi);
        // The labels' cell height at 8 points; the recording's own widths.
        const std::int32_t textHeight = std::lround(3.3 * ppm);
        RecordingSurface surface(textHeight);
        DrawCalibrationPage(surface, width, pixels(page.heightMm, page.dpi), ppm, someFacts());
        const std::vector<TextCell> cells = textCells(surface);
        std::string instructions;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const TextCell &a = cells[i];
            if (a.x == std::lround(34 * ppm)) {
                if (a.text.find(' ') != std::string::npos) {
                    EXPECT_LE(a.right, width - std::lround(5 * ppm)) << a.text;
                }
                instructions += a.text + ' ';
            }
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                const TextCell &b = cells[j];
                const bool apart = a.right <= b.x || b.right <= a.x || a.y + textHeight <= b.y ||
                                   b.y + textHeight <= a.y;
                EXPECT_TRUE(apart) << '"' << a.text << "\" and \"" << b.text << '"';
            }
        }
        EXPECT_NE(instructions.find("Mesurez chaque barre avec une règle, du bord extérieur du "
                                    "trait 0 au bord extérieur du dernier trait, puis tapez les "
                                    "longueurs mesurées, en millimètres, dans la fenêtre "
                                    "d'étalonnage."),
                  std::string::npos)
            << instructions;
    }
}

// A bar drawn on its own, as the PDF file's true-size line is: its ink
// spans the length asked, from its first column.
TEST(CalibrationPageTest, AMeasuredBarSpansExactlyTheLengthAsked)
{
    RecordingSurface surface(20);
    DrawMeasuredBar(surface, 100, 50, 4724, 10, 12, 9, 9);
    const InkRun ink = inkOn(surface, 50, true, true);
    EXPECT_DOUBLE_EQ(ink.first, 99.5);
    EXPECT_DOUBLE_EQ(ink.length(), 4724);
    const InkRun ends = inkOn(surface, 50, true, false);
    EXPECT_DOUBLE_EQ(ends.length(), 4724);
}

} // namespace
} // namespace galbures
