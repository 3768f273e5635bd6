#pragma once

#include "CalibrationPage.h"
#include "SheetInputs.h"

class QDate;

namespace galbures {

class Printer;
struct PageSetup;

// The bars' nominal lengths on a page.
CalibrationBars CalibrationBarsFor(const PageSetup &setup);

// What the calibration page printed on `setup` on `date` says of where it
// was printed: the queue as the set-up lists it (its description, then its
// name), the paper and its orientation, the resolution drawn at, the date.
CalibrationPageFacts CalibrationFactsFor(const PageSetup &setup, const QDate &date);

// Prints the calibration page on the current printer, through the same job
// as the gauge, inside the command's failure guard. The page is always
// drawn uncorrected, whatever calibration the queue has: its bars measure
// what the printer does on its own, which is what the factors correct.
// Returns true when the page was handed over.
bool PrintCalibrationPage(Printer &printer, UserNotice &notice);

} // namespace galbures
