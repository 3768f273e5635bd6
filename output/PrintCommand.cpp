#include "PrintCommand.h"

#include "ArcSheet.h"
#include "PageSetup.h"
#include "Printer.h"

#include <new>
#include <string>

namespace galbures {

namespace {
const char *const kOutOfMemory = "Mémoire insuffisante";
}

bool RunGuarded(Printer &printer, UserNotice &notice, const std::function<void()> &body)
{
    std::string failure;
    try {
        body();
        return true;
    } catch (const std::bad_alloc &) {
        failure = kOutOfMemory;
    } catch (const std::exception &error) {
        failure = error.what();
    }
    // A half-drawn page must never be printed.
    if (printer.jobInProgress()) {
        try {
            printer.abort();
        } catch (const std::exception &) {
            // The job is gone either way; the first failure is the one to report.
        }
    }
    notice.alert(kErrorPrefix + failure);
    return false;
}

PrintCommand::PrintCommand(Printer &printer, SheetParameters &sheet, const SheetInputs &inputs,
                           UserNotice &notice)
    : m_printer(printer), m_sheet(sheet), m_inputs(inputs), m_notice(notice)
{
}

bool PrintCommand::run()
{
    bool handedOver = false;
    RunGuarded(m_printer, m_notice, [this, &handedOver] {
        // One exchange with the spooler, at the resolution's question.
        PageSetupOnce setup(m_printer);
        if (!PrepareSheet(m_sheet, setup, m_inputs, m_notice))
            return;
        m_printer.beginDocument(setup.pageSetup());
        const std::int32_t pageWidth = setup.pageSetup().pageWidth();
        DrawArcSheet(m_printer.pageCanvas(), pageWidth, m_sheet, m_inputs);
        m_printer.endDocument();
        handedOver = true;
    });
    return handedOver;
}

} // namespace galbures
