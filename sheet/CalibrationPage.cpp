#include "CalibrationPage.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cmath>
#include <string>
#include <vector>

namespace galbures {

namespace {

// Room kept free at the printable area's edges, millimetres.
constexpr double kEdgeMm = 5.0;
// Room past a horizontal bar's end for half its last number.
constexpr double kLastNumberMm = 3.0;
constexpr int kMmPerCm = 10;
// Tick lengths into the page, millimetres; the end strokes also stick out
// of the bar's outer side, where nothing else is drawn, so that they can be
// told from every other stroke there.
constexpr double kMmTickMm = 2.0;
constexpr double kHalfCmTickMm = 3.0;
constexpr double kCmTickMm = kCalibrationEndInsideMm;
// Stroke widths, millimetres: thick enough to see and to lay a ruler on.
constexpr double kBarWidthMm = kCalibrationBarWidthMm;
constexpr double kTickWidthMm = 0.1;
// End strokes are at least this many device pixels wide, so that the bar
// between them ends inside them.
constexpr int kFewestEndColumns = 2;
// The numbers start this far from the bar.
constexpr double kNumberGapMm = 5.5;
// Where the texts go, millimetres: the instruction from the page's corner,
// the lengths from each bar's start.
constexpr double kInstructionMm = 34.0;
constexpr double kHorizontalLabelAlongMm = 18.0;
constexpr double kHorizontalLabelMm = 12.0;
constexpr double kVerticalLabelMm = 14.0;
constexpr double kLineSpacing = 1.5; // text heights from one line to the next

const char *const kTitle = "Page d'étalonnage de l'imprimante";
const char *const kInstructions =
    "Mesurez chaque barre avec une règle, du bord extérieur du trait 0 au bord extérieur du "
    "dernier trait, puis tapez les longueurs mesurées, en millimètres, dans la fenêtre "
    "d'étalonnage.";
const char *const kPrinterLine = "Imprimante\u00a0: ";
const char *const kPaperLine = "Papier ";
const char *const kResolution = "\u00a0ppp, le ";
const char *const kUncorrected = ", imprimée sans correction";
const char *const kHorizontalBar = "Barre horizontale";
const char *const kVerticalBar = "Barre verticale";
const char *const kMm = " mm";

// The longest whole millimetres within `roomMm` whose nearest whole number
// of device pixels is its length within the tolerance; the longest at all
// when none is (a resolution far from any millimetre's multiple).
std::int32_t barLength(double roomMm, double pixelsPerMm)
{
    const auto longest = static_cast<std::int32_t>(std::max(0.0, std::floor(roomMm)));
    for (std::int32_t mm = longest; mm > 0; --mm) {
        const double inkMm = std::round(mm * pixelsPerMm) / pixelsPerMm;
        if (std::abs(inkMm - mm) <= kCalibrationInkToleranceMm)
            return mm;
    }
    return longest;
}

// Lines of the page along or across a bar: `along` runs with the bar,
// `across` away from it, into the page.
class BarAxes {
public:
    BarAxes(DrawingSurface &surface, bool horizontal)
        : m_surface(surface)
        , m_horizontal(horizontal)
    { }

    // A run of `count` parallel one-pixel lines from `from` to `to` along
    // the bar, the first at `across`.
    void along(std::int32_t from, std::int32_t to, std::int32_t across, int count)
    {
        for (int k = 0; k < count; ++k)
            line(from, across + k, to, across + k);
    }
    // A run of `count` parallel one-pixel lines across the bar, from `from`
    // to `to`, the first at `at` along it.
    void across(std::int32_t at, int count, std::int32_t from, std::int32_t to)
    {
        for (int k = 0; k < count; ++k)
            line(at + k, from, at + k, to);
    }

private:
    void line(std::int32_t a1, std::int32_t c1, std::int32_t a2, std::int32_t c2)
    {
        if (m_horizontal)
            m_surface.line(a1, c1, a2, c2);
        else
            m_surface.line(c1, a1, c2, a2);
    }

    DrawingSurface &m_surface;
    bool m_horizontal;
};

void drawMeasuredBar(BarAxes &axes, std::int32_t start, std::int32_t line, std::int32_t lengthPx,
                     std::int32_t outside, std::int32_t inside, int endWidth, int barWidth)
{
    endWidth = std::max(kFewestEndColumns, endWidth);
    barWidth = std::max(1, barWidth);
    axes.across(start, endWidth, line - outside, line + inside);
    axes.across(start + lengthPx - endWidth, endWidth, line - outside, line + inside);
    // The bar's own ends lie inside the end strokes, whatever a line's ends
    // light.
    axes.along(start + 1, start + lengthPx - 2, line - (barWidth - 1) / 2, barWidth);
}

// One bar of the page, in device pixels.
class Bar {
public:
    Bar(DrawingSurface &surface, bool horizontal, double pixelsPerMm, std::int32_t lengthMm)
        : m_axes(surface, horizontal)
        , m_pixelsPerMm(pixelsPerMm)
        , m_lengthMm(lengthMm)
        , m_start(px(kCalibrationStartMm))
        , m_line(px(kCalibrationLineMm))
        , m_lengthPx(px(lengthMm))
        , m_endWidth(std::max(kFewestEndColumns, px(kBarWidthMm)))
    { }

    std::int32_t px(double mm) const
    {
        return static_cast<std::int32_t>(std::lround(mm * m_pixelsPerMm));
    }

    // The middle of the stroke at `mm` from the bar's start, along the bar:
    // the end strokes' own middles at both ends.
    double middleOf(int mm) const
    {
        if (mm == 0)
            return m_start + (m_endWidth - 1) / 2.0;
        if (mm == m_lengthMm)
            return m_start + m_lengthPx - 1 - (m_endWidth - 1) / 2.0;
        // The bar's start is the outer edge of its 0 stroke, half a pixel
        // before that stroke's first line.
        return m_start - 0.5 + mm * m_pixelsPerMm;
    }

    void draw()
    {
        drawMeasuredBar(m_axes, m_start, m_line, m_lengthPx, px(kCalibrationEndOutsideMm),
                        px(kCalibrationEndInsideMm), m_endWidth, px(kBarWidthMm));
        const int tickWidth = std::max(1, px(kTickWidthMm));
        for (int mm = 1; mm < m_lengthMm; ++mm) {
            const auto first =
                static_cast<std::int32_t>(std::lround(middleOf(mm) - (tickWidth - 1) / 2.0));
            m_axes.across(first, tickWidth, m_line, m_line + px(tickLength(mm)));
        }
    }

private:
    static double tickLength(int mm)
    {
        if (mm % kMmPerCm == 0)
            return kCmTickMm;
        if (mm % (kMmPerCm / 2) == 0)
            return kHalfCmTickMm;
        return kMmTickMm;
    }

    BarAxes m_axes;
    double m_pixelsPerMm;
    std::int32_t m_lengthMm;
    std::int32_t m_start;
    std::int32_t m_line;
    std::int32_t m_lengthPx;
    int m_endWidth;
};

std::string lengthLabel(const char *bar, bool acrossTheSheet, std::int32_t lengthMm)
{
    return std::string(bar) + " (" + (acrossTheSheet ? kAcrossTheSheet : kAlongTheSheet) +
           ")\u00a0: " + std::to_string(lengthMm) + kMm;
}

void drawHorizontalBar(DrawingSurface &surface, double pixelsPerMm, std::int32_t lengthMm,
                       bool landscape)
{
    Bar bar(surface, true, pixelsPerMm, lengthMm);
    const std::int32_t numbersY = bar.px(kCalibrationLineMm + kNumberGapMm);
    // Numbers first: their cells are opaque and must not cover a stroke.
    for (int cm = 0; cm * kMmPerCm <= lengthMm; ++cm) {
        const std::string number = std::to_string(cm);
        const std::int32_t width = surface.textWidth(number);
        const auto middle = static_cast<std::int32_t>(std::lround(bar.middleOf(cm * kMmPerCm)));
        surface.textOut(middle - width / 2, numbersY, number);
    }
    surface.textOut(bar.px(kCalibrationStartMm + kHorizontalLabelAlongMm),
                    bar.px(kCalibrationLineMm + kHorizontalLabelMm),
                    lengthLabel(kHorizontalBar, !landscape, lengthMm));
    bar.draw();
}

void drawVerticalBar(DrawingSurface &surface, double pixelsPerMm, std::int32_t lengthMm,
                     std::int32_t textHeight, std::int32_t textsBottom, bool landscape)
{
    Bar bar(surface, false, pixelsPerMm, lengthMm);
    const std::int32_t numbersX = bar.px(kCalibrationLineMm + kNumberGapMm);
    for (int cm = 0; cm * kMmPerCm <= lengthMm; ++cm) {
        const auto middle = static_cast<std::int32_t>(std::lround(bar.middleOf(cm * kMmPerCm)));
        surface.textOut(numbersX, middle - textHeight / 2, std::to_string(cm));
    }
    // Halfway down, or below the texts on a short page.
    surface.textOut(bar.px(kCalibrationLineMm + kVerticalLabelMm),
                    std::max(bar.px(kCalibrationStartMm + lengthMm / 2.0) - textHeight / 2,
                             textsBottom + textHeight / 2),
                    lengthLabel(kVerticalBar, landscape, lengthMm));
    bar.draw();
}

// The text in lines no wider than `width` pixels, broken between words;
// a word wider than that alone on its line.
std::vector<std::string> wrapped(DrawingSurface &surface, const std::string &text,
                                 std::int32_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        const std::string longer = line.empty() ? word : line + ' ' + word;
        if (!line.empty() && surface.textWidth(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The title, the instructions and where the page was printed, each
// paragraph broken to the printable area's width. Returns the bottom of
// the last line.
std::int32_t drawTexts(DrawingSurface &surface, double pixelsPerMm, std::int32_t width,
                       std::int32_t textHeight, const CalibrationPageFacts &facts)
{
    const auto px = [pixelsPerMm](double mm) {
        return static_cast<std::int32_t>(std::lround(mm * pixelsPerMm));
    };
    const std::int32_t x = px(kInstructionMm);
    const std::int32_t top = px(kInstructionMm);
    const std::int32_t room = width - x - px(kEdgeMm);
    int line = 0;
    const auto lineTop = [&](int n) {
        return top + static_cast<std::int32_t>(std::lround(n * kLineSpacing * textHeight));
    };
    const std::string paragraphs[] = {
        kTitle,
        kInstructions,
        kPrinterLine + facts.printer,
        kPaperLine + facts.paper + ", " + std::to_string(facts.dotsPerInch) + kResolution +
            facts.date + kUncorrected,
    };
    for (std::size_t i = 0; i < std::size(paragraphs); ++i) {
        // A blank line after the title and after the instructions.
        if (i == 1 || i == 2)
            ++line;
        for (const std::string &text : wrapped(surface, paragraphs[i], room))
            surface.textOut(x, lineTop(line++), text);
    }
    return lineTop(line - 1) + textHeight;
}

} // namespace

CalibrationBars CalibrationBarLengths(std::int32_t width, std::int32_t height, double pixelsPerMm)
{
    CalibrationBars bars;
    if (!(pixelsPerMm > 0))
        return bars;
    const double widthMm = width / pixelsPerMm;
    const double heightMm = height / pixelsPerMm;
    bars.horizontalMm =
        barLength(widthMm - kCalibrationStartMm - kEdgeMm - kLastNumberMm, pixelsPerMm);
    bars.verticalMm =
        barLength(heightMm - kCalibrationStartMm - kEdgeMm - kLastNumberMm, pixelsPerMm);
    return bars;
}

void DrawMeasuredBar(DrawingSurface &surface, std::int32_t x, std::int32_t y, std::int32_t lengthPx,
                     std::int32_t up, std::int32_t down, std::int32_t endWidthPx,
                     std::int32_t barWidthPx)
{
    BarAxes axes(surface, true);
    drawMeasuredBar(axes, x, y, lengthPx, up, down, endWidthPx, barWidthPx);
}

void DrawCalibrationPage(DrawingSurface &surface, std::int32_t width, std::int32_t height,
                         double pixelsPerMm, const CalibrationPageFacts &facts)
{
    const CalibrationBars bars = CalibrationBarLengths(width, height, pixelsPerMm);
    const std::int32_t textHeight = surface.textHeight("T");
    const std::int32_t textsBottom = drawTexts(surface, pixelsPerMm, width, textHeight, facts);
    if (bars.horizontalMm > 0)
        drawHorizontalBar(surface, pixelsPerMm, bars.horizontalMm, facts.landscape);
    if (bars.verticalMm > 0)
        drawVerticalBar(surface, pixelsPerMm, bars.verticalMm, textHeight, textsBottom,
                        facts.landscape);
}

} // namespace galbures
