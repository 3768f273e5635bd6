#pragma once

#include "DrawingSurface.h"

#include <cstdint>

namespace galbures {

// The two bars of the calibration page, in whole millimetres (whole
// centimetres, in fact): as long as the printable area allows.
struct CalibrationBars {
    std::int32_t horizontalMm = 0;
    std::int32_t verticalMm = 0;
};

// The bars' lengths on a printable area of `width` x `height` device pixels
// at `pixelsPerMm`. They do not depend on the surface's font, so that the
// lengths the set-up shows are those printed.
CalibrationBars CalibrationBarLengths(std::int32_t width, std::int32_t height, double pixelsPerMm);

// Draws the calibration page on the printable area: a horizontal bar along
// its top and a vertical bar down its left side, apart, with millimetre
// ticks, numbered every centimetre, each bar's nominal length written
// beside it, and a short instruction. Each bar is measured between its two
// long end strokes, which also stick out of the bar's outer side; its ink
// runs from one to the other and no further, and no other ink lies on its
// line, so that measured end to end it reads the same length.
void DrawCalibrationPage(DrawingSurface &surface, std::int32_t width, std::int32_t height,
                         double pixelsPerMm);

// Where the page's strokes are, for whoever measures a printed page:
// millimetres from the printable area's top-left corner. The horizontal bar
// runs along y = kCalibrationLineMm from x = kCalibrationStartMm, the
// vertical one along x = kCalibrationLineMm from y = kCalibrationStartMm:
// each starts clear of the other's end strokes.
inline constexpr double kCalibrationLineMm = 9.0;
inline constexpr double kCalibrationStartMm = 16.0;
inline constexpr double kCalibrationEndOutsideMm = 3.0; // end strokes beyond the bar's outer side
inline constexpr double kCalibrationEndInsideMm = 4.5;  // and into the page
// The bars' and their end strokes' width.
inline constexpr double kCalibrationBarWidthMm = 0.2;

} // namespace galbures
