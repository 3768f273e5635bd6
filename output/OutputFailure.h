#pragma once

#include "SheetFailure.h"

namespace galbures {

// A failure of the printer, the spooler, a file or the settings. Its
// message is the French text shown to the user after "Erreur ! " (UTF-8).
// It is a SheetFailure, so that a command's one guard catches the sheet's
// failures and the output's alike.
class OutputFailure : public SheetFailure {
public:
    using SheetFailure::SheetFailure;
};

} // namespace galbures
