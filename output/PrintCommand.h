#pragma once

#include "SheetInputs.h"
#include "SheetParameters.h"

#include <functional>

namespace galbures {

class Printer;

inline constexpr const char *kErrorPrefix = "Erreur ! ";

// Runs `body` inside a command's single failure guard: on any failure the
// printer's job, if one is in progress, is aborted, then the user gets the
// beep and "Erreur ! " followed by the failure's text. Returns false when
// the body failed.
bool RunGuarded(Printer &printer, UserNotice &notice, const std::function<void()> &body);

// The print command: prepares the sheet, begins a job on the current
// printer, draws the sheet on its page and hands the job over.
class PrintCommand {
public:
    PrintCommand(Printer &printer, SheetParameters &sheet, const SheetInputs &inputs,
                 UserNotice &notice);

    // Returns true when a page was handed over.
    bool run();

private:
    Printer &m_printer;
    SheetParameters &m_sheet;
    const SheetInputs &m_inputs;
    UserNotice &m_notice;
};

} // namespace galbures
