/*
 * Gives the calibration bars' nominal lengths for a page setup and prints the calibration page as
 * a one-page document.
 */
#include "CalibrationPrint.h"

#include "PageSetup.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QSize>

namespace galbures {

CalibrationBars CalibrationBarsFor(const PageSetup &setup)
{
    return CalibrationBarLengths(setup.pageWidth(), setup.pageHeight(),
                                 PixelsPerMmFor(setup.resolution));
}

bool PrintCalibrationPage(Printer &printer, UserNotice &notice)
{
    return RunGuarded(printer, notice, [&printer] {
        // One setup serves both the document and the drawing, so their page size and resolution
        // agree.
        const PageSetup setup = printer.takePageSetup();
        printer.beginDocument(setup);
        DrawCalibrationPage(printer.pageCanvas(), setup.pageWidth(), setup.pageHeight(),
                            PixelsPerMmFor(setup.resolution));
        printer.endDocument();
    });
}

} // namespace galbures
