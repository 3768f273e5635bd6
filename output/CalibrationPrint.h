#pragma once

#include "CalibrationPage.h"
#include "SheetInputs.h"

namespace galbures {

class Printer;
struct PageSetup;

// The bars' nominal lengths on a page.
CalibrationBars CalibrationBarsFor(const PageSetup &setup);

// Prints the calibration page on the current printer, through the same job
// as the gauge, inside the command's failure guard. Returns true when the
// page was handed over.
bool PrintCalibrationPage(Printer &printer, UserNotice &notice);

} // namespace galbures
