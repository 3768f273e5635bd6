#include "ArcSheet.h"

#include "SheetFailure.h"

#include <cmath>
#include <limits>
#include <string>

namespace galbures {

namespace {

// Every label is 4h below the previous one: h above the label, the label
// itself (2h), then h of space above the top of its arc.
constexpr int kSpaceAboveLabel = 1;
constexpr int kLabelAndGap = 3;

// Whether rows from..to (both included) can meet the band.
bool Meets(const std::optional<VisibleBand> &band, long long from, long long to)
{
    return !band || (to >= band->top && from <= band->bottom);
}

std::int32_t CheckedInt32(long long value)
{
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw SheetFailure(kIntegerOverflow);
    return static_cast<std::int32_t>(value);
}

// Round to nearest, ties to even (the default rounding mode), failing on a
// result outside 32 bits.
std::int32_t RoundToInt32(long double value)
{
    // rint rounds as nearbyint does, without saving and restoring the
    // floating-point environment: many times faster, and the inexact flag it
    // may raise passes silently.
    const long double rounded = std::rint(value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        throw SheetFailure(kFloatOverflow);
    return static_cast<std::int32_t>(rounded);
}

// Half-chord where the circle of radius b meets the page's side edges,
// measured from the centre line at r; 0 when the circle fits the width.
std::int32_t HalfChord(std::int32_t b, std::int32_t r)
{
    if (r > b)
        return 0;
    const long long squares = static_cast<long long>(b) * b - static_cast<long long>(r) * r;
    return RoundToInt32(std::sqrt(static_cast<long double>(squares)));
}

} // namespace

std::int32_t ArcCount(std::int32_t minRadius, std::int32_t maxRadius, std::int32_t step)
{
    const long long span = static_cast<long long>(maxRadius) - minRadius;
    if (step == 0)
        throw SheetFailure(span == 0 ? kFloatInvalidOperation : kFloatZeroDivide);
    const long double quotient = static_cast<long double>(span) / step;
    const long double whole = std::trunc(quotient);
    const long double ceiling = quotient - whole > 0 ? whole + 1 : whole;
    if (!(ceiling >= std::numeric_limits<std::int32_t>::min() &&
          ceiling <= std::numeric_limits<std::int32_t>::max()))
        throw SheetFailure(kFloatOverflow);
    return static_cast<std::int32_t>(ceiling);
}

void DrawArcSheet(DrawingSurface &surface, std::int32_t pageWidth, const SheetParameters &sheet,
                  const SheetInputs &inputs, const std::optional<VisibleBand> &band)
{
    const std::int32_t r = pageWidth / 2;
    const std::int32_t cellHeight = surface.textHeight("T");
    const std::int32_t h = cellHeight / 2;
    const std::int32_t step = inputs.step();
    const std::int32_t arcCount = ArcCount(sheet.MinRadius, sheet.MaxRadius, step);
    if (arcCount < 0)
        return;

    std::string label;
    long long y = 0;
    for (std::int32_t k = arcCount; k >= 0; --k) {
        const std::int32_t radius =
            CheckedInt32(static_cast<long long>(k) * step + sheet.MinRadius);
        const bool millimetres = inputs.millimetresChosen();
        const double pixelsPerUnit = millimetres ? sheet.PixelsPerMm : sheet.PixelsPerCm;
        const std::int32_t b = RoundToInt32(static_cast<long double>(radius) * pixelsPerUnit);

        y += static_cast<long long>(kSpaceAboveLabel) * h;
        const std::int32_t labelTop = CheckedInt32(y);
        // Glyphs may reach a little past their cells.
        if (Meets(band, y - h, y + cellHeight + h)) {
            label.assign("Rayon = ");
            label.append(std::to_string(radius));
            label.append(millimetres ? " mm" : " cm");
            surface.textOut(r - surface.textWidth(label) / 2, labelTop, label);
        }
        y += static_cast<long long>(kLabelAndGap) * h;

        // Every coordinate is checked, drawn or not, so that a band never
        // changes what fails.
        const std::int32_t left = CheckedInt32(static_cast<long long>(r) - b);
        const std::int32_t right = CheckedInt32(static_cast<long long>(r) + b);
        const std::int32_t top = CheckedInt32(y);
        const std::int32_t bottom = CheckedInt32(y + 2LL * b);
        if (Meets(band, static_cast<long long>(top) - kPenReach,
                  static_cast<long long>(bottom) + kPenReach)) {
            // Between top and bottom (d is 0, or from 0 to b): it fits when they do.
            const std::int32_t raysY = CheckedInt32(y + b - HalfChord(b, r));
            surface.arc(left, top, right, bottom, right, raysY, left, raysY);
        }
    }
}

} // namespace galbures
