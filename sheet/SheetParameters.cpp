/*
 * Turns the printer's resolution and the two radii read from the window into the values a drawing
 * starts from, telling the user when a radius is zero or the pair is reversed.
 */
#include "SheetParameters.h"

#include "Units.h"

#include <utility>

namespace galbures {

double PixelsPerMmFor(int dotsPerInch)
{
    return static_cast<double>(static_cast<long double>(dotsPerInch) / kMillimetresPerInchLong);
}

double PixelsPerCmFor(double pixelsPerMm)
{
    return static_cast<double>(static_cast<long double>(pixelsPerMm) * 10.0L);
}

bool PrepareSheet(SheetParameters &sheet, ResolutionSource &printer, const SheetInputs &inputs,
                  UserNotice &notice)
{
    const int resolution = printer.verticalResolution();
    sheet.PixelsPerMm = PixelsPerMmFor(resolution);
    sheet.PixelsPerCm = PixelsPerCmFor(sheet.PixelsPerMm);

    sheet.MinRadius = inputs.minimumRadius();
    sheet.MaxRadius = inputs.maximumRadius();

    // Comes before the order check, so 5 and 0 bring only the zero message. By now the new scale
    // and radii are already in the sheet.
    if (sheet.MinRadius == 0 || sheet.MaxRadius == 0) {
        notice.alert(kZeroRadiusMessage);
        return false;
    }
    if (sheet.MaxRadius < sheet.MinRadius) {
        notice.alert(kReversedRadiiMessage);
        std::swap(sheet.MinRadius, sheet.MaxRadius);
    }
    return true;
}

} // namespace galbures
