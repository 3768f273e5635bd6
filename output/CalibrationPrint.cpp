#include "CalibrationPrint.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "SheetParameters.h"

#include <QSize>

namespace galbures {

CalibrationBars CalibrationBarsFor(Printer &printer)
{
    const double pixelsPerMm = PixelsPerMmFor(printer.verticalResolution());
    const QSize page = printer.pageSize();
    return CalibrationBarLengths(page.width(), page.height(), pixelsPerMm);
}

bool PrintCalibrationPage(Printer &printer, UserNotice &notice)
{
    return RunGuarded(printer, notice, [&printer] {
        printer.beginDocument();
        const double pixelsPerMm = PixelsPerMmFor(printer.verticalResolution());
        const QSize page = printer.pageSize();
        DrawCalibrationPage(printer.pageCanvas(), page.width(), page.height(), pixelsPerMm);
        printer.endDocument();
    });
}

} // namespace galbures
