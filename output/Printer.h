#pragma once

#include "PageSetup.h"
#include "PrintDestination.h"
#include "PrinterFailure.h"

#include <QString>

#include <memory>

namespace galbures {

class DrawingSurface;
class PrintJob;

// The application's current printer: the system's default printer until
// another destination is chosen. One job of one page at a time.
//
// Nothing reaches the spooler before endDocument(): the page is kept by the
// platform's PrintJob (a temporary PDF for CUPS, a recorded page on
// Windows) and handed to the printer (or written to the chosen file) only
// when the document ends; abort() drops it. Failures throw OutputFailure
// with their French text.
//
// A command takes one page set-up (takePageSetup(), one request to the
// spooler) and hands it to beginDocument(). The default queue's name is
// asked of the spooler once, then kept.
class Printer final {
public:
    Printer();
    ~Printer(); // aborts a job left in progress

    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    void setDestination(const PrintDestination &destination);
    const PrintDestination &destination() const;
    // The destination the next command prints on: the one set, naming the
    // default queue once the spooler has said which it is. That queue is
    // kept for the printer's life, whatever the system's default becomes.
    PrintDestination nextDestination() const;

    // The current destination's page set-up, from one request to the
    // spooler (none for a PDF file); the job's own while one is in progress.
    // A missing or deleted queue fails here.
    PageSetup takePageSetup();

    // Begins the job on a set-up taken by takePageSetup().
    void beginDocument(const PageSetup &setup);
    DrawingSurface &pageCanvas();
    // Ends the page and hands the job over; returns the spooler's job id
    // (0 for a PDF file). Throws when the spooler refuses the job. The job
    // stays in progress until the hand-over is over, and the application's
    // events may be processed meanwhile: a command started then finds the
    // job in progress (beginDocument fails, as in any printer object of the
    // process, and so do drawing, ending or aborting this job).
    int endDocument();
    bool jobInProgress() const;
    void abort();

private:
    PrintDestination m_destination;
    QString m_defaultQueue; // the default queue's name, once the spooler has said it
    std::unique_ptr<PrintJob> m_job;
    bool m_handingOver = false; // m_job is being handed to the spooler
};

} // namespace galbures
