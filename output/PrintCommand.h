#pragma once

#include "CaughtFailure.h"
#include "PageSetup.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <functional>
#include <optional>

namespace galbures {

class DrawingSurface;
class Printer;

// Runs `body` inside a command's single failure guard: on any failure the
// printer's job, if one is in progress, is aborted, then the user gets the
// beep and "Erreur ! " followed by the failure's text. Returns false when
// the body failed.
bool RunGuarded(Printer &printer, UserNotice &notice, const std::function<void()> &body);

// Opens the page a print or a preview draws: takes the printer's page
// set-up when PrepareSheet asks for the resolution (the command's one
// exchange with the spooler, where a missing queue fails) and prepares the
// sheet at it. Returns none when the sheet was not prepared; `notice` has
// told the user why. Throws SheetFailure: the sheet's, or the printer's
// OutputFailure.
std::optional<PageSetup> OpenPage(Printer &printer, SheetParameters &sheet,
                                  const SheetInputs &inputs, UserNotice &notice);

// Draws the sheet on the page of `setup`: only the labels and arcs that can
// reach its printable area are measured and drawn, so that a sheet much
// longer than the page costs no more than the page.
void DrawSheetOnPage(DrawingSurface &surface, const PageSetup &setup, const SheetParameters &sheet,
                     const SheetInputs &inputs);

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
