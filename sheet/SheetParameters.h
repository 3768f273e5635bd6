#pragma once

#include "SheetInputs.h"

#include <cstdint>

namespace galbures {

// The values every drawing of the sheet starts from. Written only by
// PrepareSheet, just before each print or preview.
struct SheetParameters {
    double PixelsPerCm = 0.0;   // device pixels per centimetre
    double PixelsPerMm = 0.0;   // device pixels per millimetre
    std::int32_t MinRadius = 0; // in the user's unit (cm or mm)
    std::int32_t MaxRadius = 0; // in the user's unit
};

inline constexpr const char *kZeroRadiusMessage = "Un rayon de 0 est interdit !";
inline constexpr const char *kReversedRadiiMessage =
    "Le maximum étant inférieur au minimum, le maximum et le minimum seront inversés !";

// Prepares `sheet` for one drawing: the unit scale from the printer's
// resolution (asked first, so that a printer failure comes before any check
// of the radii), then the two radii. Refuses a zero radius (message, returns
// false) and puts reversed radii in order (message, then goes on). Printer
// failures pass to the caller.
bool PrepareSheet(SheetParameters &sheet, ResolutionSource &printer, const SheetInputs &inputs,
                  UserNotice &notice);

// Scale factors for a resolution in dots per inch, with the quotient taken
// in extended precision (96 dpi gives 3.779527559055118, where a double
// division would give 3.7795275590551185).
double PixelsPerMmFor(int dotsPerInch);
double PixelsPerCmFor(double pixelsPerMm);

} // namespace galbures
