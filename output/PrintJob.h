#pragma once

#include "PageSetup.h"

#include <QPainter>

#include <memory>

class QPdfWriter;

namespace galbures {

class DrawingSurface;
class PageOutput;
class QtSurface;

// One job of one page over a temporary PDF of the page set-up's paper and
// resolution: begun when made, then ended (handed to the queue, or written
// to the chosen file) or aborted (nothing of it remains).
class PrintJob {
public:
    // Begins the document and its page. Throws SheetFailure.
    explicit PrintJob(const PageSetup &setup);
    ~PrintJob();

    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    const PageSetup &setup() const { return m_setup; }
    DrawingSurface &canvas();
    // Ends the page and hands the job over; returns the spooler's job id (0
    // for a PDF file). The job is over afterwards, whatever happens.
    int end();
    void abort();

private:
    PageSetup m_setup;
    std::unique_ptr<PageOutput> m_output;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    std::unique_ptr<QtSurface> m_surface;
};

} // namespace galbures
