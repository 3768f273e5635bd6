#include "CalibrationPage.h"

#include <algorithm>
#include <cmath>
#include <string>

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
const char *const kInstructions[] = {
    "Mesurez chaque barre avec une règle, du trait 0 au dernier grand trait,",
    "puis tapez les longueurs mesurées, en millimètres, dans la fenêtre d'étalonnage.",
};

std::int32_t wholeCentimetres(double mm)
{
    return std::max(0, static_cast<std::int32_t>(std::floor(mm / kMmPerCm))) * kMmPerCm;
}

// Millimetres on the page to device pixels, rounded to the nearest.
class PageGrid {
public:
    PageGrid(DrawingSurface &surface, double pixelsPerMm)
        : m_surface(surface)
        , m_pixelsPerMm(pixelsPerMm)
    { }

    std::int32_t px(double mm) const
    {
        return static_cast<std::int32_t>(std::lround(mm * m_pixelsPerMm));
    }

    // A stroke `widthMm` wide from (x1, y1) to (x2, y2), one of them
    // constant: parallel one-pixel lines centred on it.
    void stroke(double x1, double y1, double x2, double y2, double widthMm)
    {
        const int lines = std::max(1, static_cast<int>(std::lround(widthMm * m_pixelsPerMm)));
        const bool horizontal = y1 == y2;
        for (int k = 0; k < lines; ++k) {
            const std::int32_t offset = k - (lines - 1) / 2;
            if (horizontal)
                m_surface.line(px(x1), px(y1) + offset, px(x2), px(y2) + offset);
            else
                m_surface.line(px(x1) + offset, px(y1), px(x2) + offset, px(y2));
        }
    }

    void text(double xMm, double yMm, const std::string &text)
    {
        m_surface.textOut(px(xMm), px(yMm), text);
    }

    DrawingSurface &surface() { return m_surface; }

private:
    DrawingSurface &m_surface;
    double m_pixelsPerMm;
};

double tickLength(int mm, int lengthMm)
{
    if (mm == 0 || mm == lengthMm)
        return kCalibrationEndInsideMm;
    if (mm % kMmPerCm == 0)
        return kCmTickMm;
    if (mm % (kMmPerCm / 2) == 0)
        return kHalfCmTickMm;
    return kMmTickMm;
}

void drawHorizontalBar(PageGrid &grid, std::int32_t lengthMm)
{
    const double x0 = kCalibrationStartMm, y0 = kCalibrationLineMm;
    // Numbers first: their cells are opaque and must not cover a stroke.
    for (int cm = 1; cm * kMmPerCm <= lengthMm; ++cm) {
        const std::string number = std::to_string(cm);
        const std::int32_t width = grid.surface().textWidth(number);
        grid.surface().textOut(grid.px(x0 + cm * kMmPerCm) - width / 2, grid.px(y0 + kNumberGapMm),
                               number);
    }
    grid.text(x0 + kHorizontalLabelAlongMm, y0 + kHorizontalLabelMm,
              "Barre horizontale\u00a0: " + std::to_string(lengthMm) + " mm");

    grid.stroke(x0, y0, x0 + lengthMm, y0, kBarWidthMm);
    for (int mm = 0; mm <= lengthMm; ++mm) {
        const bool end = mm == 0 || mm == lengthMm;
        grid.stroke(x0 + mm, end ? y0 - kCalibrationEndOutsideMm : y0, x0 + mm,
                    y0 + tickLength(mm, lengthMm), end ? kBarWidthMm : kTickWidthMm);
    }
}

void drawVerticalBar(PageGrid &grid, std::int32_t lengthMm, std::int32_t textHeight)
{
    const double x0 = kCalibrationLineMm, y0 = kCalibrationStartMm;
    for (int cm = 1; cm * kMmPerCm <= lengthMm; ++cm)
        grid.surface().textOut(grid.px(x0 + kNumberGapMm),
                               grid.px(y0 + cm * kMmPerCm) - textHeight / 2, std::to_string(cm));
    grid.surface().textOut(grid.px(x0 + kVerticalLabelMm),
                           grid.px(y0 + lengthMm / 2.0) - textHeight / 2,
                           "Barre verticale\u00a0: " + std::to_string(lengthMm) + " mm");

    grid.stroke(x0, y0, x0, y0 + lengthMm, kBarWidthMm);
    for (int mm = 0; mm <= lengthMm; ++mm) {
        const bool end = mm == 0 || mm == lengthMm;
        grid.stroke(end ? x0 - kCalibrationEndOutsideMm : x0, y0 + mm,
                    x0 + tickLength(mm, lengthMm), y0 + mm, end ? kBarWidthMm : kTickWidthMm);
    }
}

void drawInstructions(PageGrid &grid, std::int32_t textHeight)
{
    const double x = kInstructionMm;
    const std::int32_t top = grid.px(kInstructionMm);
    const auto lineY = [&](int line) {
        return top + static_cast<std::int32_t>(std::lround(line * kLineSpacing * textHeight));
    };
    grid.surface().textOut(grid.px(x), lineY(0), kTitle);
    int line = 2;
    for (const char *text : kInstructions)
        grid.surface().textOut(grid.px(x), lineY(line++), text);
}

} // namespace

CalibrationBars CalibrationBarLengths(std::int32_t width, std::int32_t height, double pixelsPerMm)
{
    CalibrationBars bars;
    if (!(pixelsPerMm > 0))
        return bars;
    const double widthMm = width / pixelsPerMm;
    const double heightMm = height / pixelsPerMm;
    bars.horizontalMm = wholeCentimetres(widthMm - kCalibrationStartMm - kEdgeMm - kLastNumberMm);
    bars.verticalMm = wholeCentimetres(heightMm - kCalibrationStartMm - kEdgeMm - kLastNumberMm);
    return bars;
}

void DrawCalibrationPage(DrawingSurface &surface, std::int32_t width, std::int32_t height,
                         double pixelsPerMm)
{
    const CalibrationBars bars = CalibrationBarLengths(width, height, pixelsPerMm);
    PageGrid grid(surface, pixelsPerMm);
    const std::int32_t textHeight = surface.textHeight("T");
    drawInstructions(grid, textHeight);
    if (bars.horizontalMm > 0)
        drawHorizontalBar(grid, bars.horizontalMm);
    if (bars.verticalMm > 0)
        drawVerticalBar(grid, bars.verticalMm, textHeight);
}

} // namespace galbures
