#pragma once

#include "DrawingSurface.h"

#include <cstdint>
#include <string>

namespace galbures {

// The two bars of the calibration page, in whole millimetres: as long as
// the printable area allows, and each a whole number of device pixels
// within kCalibrationInkToleranceMm of its length, so that its ink measures
// that length on a printer that prints whole dots.
struct CalibrationBars {
    std::int32_t horizontalMm = 0;
    std::int32_t verticalMm = 0;
};

// How far a bar's ink, a whole number of device pixels, may be from its
// nominal length.
inline constexpr double kCalibrationInkToleranceMm = 0.015;

// The bars' lengths on a printable area of `width` x `height` device pixels
// at `pixelsPerMm`. They do not depend on the surface's font, so that the
// lengths the set-up shows are those printed.
CalibrationBars CalibrationBarLengths(std::int32_t width, std::int32_t height, double pixelsPerMm);

// The sheet's two directions, as the page and the calibration dialog name
// them: across the sheet as it leaves the printer, and along it.
inline constexpr const char *kAcrossTheSheet = "en travers";
inline constexpr const char *kAlongTheSheet = "en long";

// What the page says of where it was printed, written on it as given.
struct CalibrationPageFacts {
    std::string printer; // the queue's description and name
    std::string paper;   // "A4"
    std::int32_t dotsPerInch = 0;
    std::string date; // "4 janvier 2027"
    // The page lies across the paper: its horizontal bar runs along the
    // sheet as it leaves the printer, its vertical one across.
    bool landscape = false;
};

// Draws the calibration page on the printable area: a horizontal bar along
// its top and a vertical bar down its left side, apart, with millimetre
// ticks, numbered every centimetre from a "0" at the start, each bar's
// nominal length written beside it with its direction on the sheet ("en
// travers", "en long"), the instructions, and a line naming the printer,
// the paper, the resolution and the date, printed without correction.
//
// Each bar lies between its two end strokes, which also stick out of the
// bar's outer side: the outer edge of the 0 stroke is the bar's start, the
// outer edge of the last stroke its end, so that the ink measured end to
// end is the nominal length. No other ink lies on its line.
void DrawCalibrationPage(DrawingSurface &surface, std::int32_t width, std::int32_t height,
                         double pixelsPerMm, const CalibrationPageFacts &facts);

// A horizontal bar whose ink spans exactly `lengthPx` device pixels from
// column `x` (its first inked column) on: two end strokes `endWidthPx`
// columns wide reaching `up` and `down` pixels from row `y`, and between
// them a bar `barWidthPx` rows thick centred on `y`, which ends inside the
// end strokes. With the surface's one-pixel pen centred on each line, the
// ink runs from x - 0.5 to x + lengthPx - 0.5 whatever the line's own ends
// look like.
void DrawMeasuredBar(DrawingSurface &surface, std::int32_t x, std::int32_t y, std::int32_t lengthPx,
                     std::int32_t up, std::int32_t down, std::int32_t endWidthPx,
                     std::int32_t barWidthPx);

// Where the page's strokes are, for whoever measures a printed page:
// millimetres from the printable area's top-left corner. The horizontal bar
// runs along y = kCalibrationLineMm from x = kCalibrationStartMm, the
// vertical one along x = kCalibrationLineMm from y = kCalibrationStartMm:
// each starts clear of the other's end strokes and numbers.
inline constexpr double kCalibrationLineMm = 9.0;
inline constexpr double kCalibrationStartMm = 19.0;
inline constexpr double kCalibrationEndOutsideMm = 3.0; // end strokes beyond the bar's outer side
inline constexpr double kCalibrationEndInsideMm = 4.5;  // and into the page
// The bars' and their end strokes' width.
inline constexpr double kCalibrationBarWidthMm = 0.2;

} // namespace galbures
