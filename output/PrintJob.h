#pragma once

#include "PageSetup.h"

#include <memory>

namespace galbures {

class DrawingSurface;

// One job of one page on a page set-up's destination: begun when made, then
// ended (handed to the printer, or written to the chosen file) or aborted
// (nothing of it reaches the printer or the file). Each platform's printing
// supplies its own.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    const PageSetup &setup() const { return m_setup; }
    virtual DrawingSurface &canvas() = 0;
    // Ends the page and hands the job over; returns the spooler's job id (0
    // for a PDF file, or when the spooler does not tell). The job is over
    // afterwards, whatever happens.
    virtual int end() = 0;
    virtual void abort() = 0;

protected:
    explicit PrintJob(const PageSetup &setup)
        : m_setup(setup)
    { }

private:
    PageSetup m_setup;
};

// Begins the document and its page on the set-up's destination. Throws
// OutputFailure.
std::unique_ptr<PrintJob> BeginPrintJob(const PageSetup &setup);

} // namespace galbures
