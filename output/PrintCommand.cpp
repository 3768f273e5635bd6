/*
 * Carries one sheet from its parameters to a finished print job, and turns a failure on the way
 * into an alert. The sheet is prepared and drawn with one page set-up, which also begins the
 * document, so its resolution and its page agree. Drawing has to fall between beginDocument() and
 * endDocument(), as the printer has a canvas only while a job is in progress.
 */
#include "PrintCommand.h"

#include "ArcSheet.h"
#include "Printer.h"
#include "TrueSizeNote.h"

#include <string>

namespace galbures {

namespace {

// A command's page set-up, taken from the printer the first time the
// resolution is asked for.
class PageSetupOnce final : public ResolutionSource {
public:
    explicit PageSetupOnce(Printer &printer)
        : m_printer(printer)
    { }

    // Each call asks the printer again and replaces the kept set-up, so pageSetup() matches the
    // last resolution returned.
    int verticalResolution() override
    {
        m_setup = m_printer.takePageSetup();
        return m_setup->resolution;
    }
    // The set-up taken by verticalResolution(), or taken now.
    const PageSetup &pageSetup()
    {
        if (!m_setup)
            m_setup = m_printer.takePageSetup();
        return *m_setup;
    }

private:
    Printer &m_printer;
    std::optional<PageSetup> m_setup;
};

} // namespace

std::optional<PageSetup> OpenPage(Printer &printer, SheetParameters &sheet,
                                  const SheetInputs &inputs, UserNotice &notice)
{
    PageSetupOnce setup(printer);
    if (!PrepareSheet(sheet, setup, inputs, notice))
        return std::nullopt;
    return setup.pageSetup();
}

bool RunGuarded(Printer &printer, UserNotice &notice, const std::function<void()> &body)
{
    // A failure inside endDocument() has already dropped the job when it arrives here, so the
    // abort is skipped and only the alert remains.
    const std::optional<std::string> failure = CaughtFailure(body);
    if (!failure)
        return true;
    // A half-drawn page must never be printed.
    if (printer.jobInProgress()) {
        // The job is gone either way; the first failure is the one to report.
        CaughtFailure([&printer] { printer.abort(); });
    }
    notice.alert(kErrorPrefix + *failure);
    return false;
}

void DrawSheetOnPage(DrawingSurface &surface, const PageSetup &setup, const SheetParameters &sheet,
                     const SheetInputs &inputs)
{
    const QRect drawn = setup.drawnArea();
    // QRect::bottom() is the last row inside: a top of 100 and a height of 200 give the band 100
    // to 299.
    DrawArcSheet(surface, setup.pageWidth(), sheet, inputs,
                 VisibleBand{drawn.top(), drawn.bottom()});
}

PrintCommand::PrintCommand(Printer &printer, SheetParameters &sheet, const SheetInputs &inputs,
                           UserNotice &notice)
    : m_printer(printer)
    , m_sheet(sheet)
    , m_inputs(inputs)
    , m_notice(notice)
{ }

bool PrintCommand::run()
{
    // Set only once endDocument() has returned, so an unprepared sheet and a failure at any step
    // both give false.
    bool handedOver = false;
    RunGuarded(m_printer, m_notice, [this, &handedOver] {
        std::optional<PageSetup> setup = OpenPage(m_printer, m_sheet, m_inputs, m_notice);
        if (!setup)
            return;
        // An empty queue name means the page goes to a PDF file.
        if (setup->queue.isEmpty())
            setup->title = SheetTitle(m_sheet, m_inputs);
        m_printer.beginDocument(*setup);
        DrawSheetOnPage(m_printer.pageCanvas(), *setup, m_sheet, m_inputs);
        m_printer.endDocument();
        handedOver = true;
    });
    return handedOver;
}

} // namespace galbures
