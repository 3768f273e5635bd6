#pragma once

#include "CalibrationPage.h"
#include "SheetInputs.h"

namespace galbures {

class Printer;

// The bars' nominal lengths on the current printer's page.
CalibrationBars CalibrationBarsFor(Printer &printer);

// Prints the calibration page on the current printer, through the same job
// as the gauge, inside the command's failure guard. Returns true when the
// page was handed over.
bool PrintCalibrationPage(Printer &printer, UserNotice &notice);

} // namespace galbures
