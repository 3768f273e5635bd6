#pragma once

#include "DrawingSurface.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <cstdint>
#include <optional>

namespace galbures {

// The rows of the page a caller will show, in device pixels, both included;
// top greater than bottom is no row at all.
struct VisibleBand {
    std::int32_t top;
    std::int32_t bottom;
};

// Draws the gauge sheet: for each radius from the largest down to
// sheet.MinRadius, a label "Rayon = N cm" (or mm) centred on the page's
// vertical centre line and, under it, the upper half of the circle of that
// radius at true size. pageWidth is the printable width in device pixels.
//
// Assumes PrepareSheet has just returned true. The step is read once, the
// unit once per arc. A step of 0, or a result that does not fit the
// surface's 32-bit coordinates, throws SheetFailure before the offending
// drawing call.
//
// With a band, the labels and arcs that cannot reach it are skipped: neither
// measured nor drawn. Everything else, and every failure, is as without one:
// what is drawn is drawn with the same arguments, so the band's rows come
// out as in the whole page.
void DrawArcSheet(DrawingSurface &surface, std::int32_t pageWidth, const SheetParameters &sheet,
                  const SheetInputs &inputs, const std::optional<VisibleBand> &band = std::nullopt);

// The number of arcs minus one: the ceiling of (max - min) / step, the
// quotient in floating point. Throws SheetFailure for a step of 0.
std::int32_t ArcCount(std::int32_t minRadius, std::int32_t maxRadius, std::int32_t step);

} // namespace galbures
