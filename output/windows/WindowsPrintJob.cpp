// The print job on Windows: Qt's print support over the system's spooler.
//
// Qt's Windows print engine cannot take back a job once begun (its abort
// does nothing and the spooler prints what it has, a blank page at least),
// so the page is first recorded and a job is begun only to play it, once
// the whole drawing has succeeded. A failure while drawing never reaches
// the spooler.

#include "PrintJob.h"

#include "FrenchSystemError.h"
#include "PageMapping.h"
#include "PrinterFailure.h"
#include "QtSurface.h"
#include "RecordedPage.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <memory>

namespace galbures {

namespace {

// Plays the recorded page onto a device begun for it, whose origin is the
// printable area's top-left corner.
bool Replay(QPaintDevice &device, const RecordedPage &page, const PageSetup &setup)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    {
        const MappedPage mapped = MapPageOntoDevice(painter, setup, PageDevice::PrintableArea);
        QtSurface surface(painter, setup.resolution, mapped.drawnArea, mapped.stretch);
        page.playOn(surface);
    }
    return painter.end();
}

// The set-up's printer, set up as the page was drawn for it: at
// HighResolution its device pixels are those of its vertical resolution.
// Its own paper and resolution unless others were chosen.
void SetUp(QPrinter &printer, const PageSetup &setup)
{
    if (!printer.isValid())
        Fail(kInvalidPrinter);
    // The job's document name is left empty.
    printer.setDocName(QString());
    printer.setFullPage(false);
    if (setup.destination.layout) {
        printer.setPageSize(setup.layout.pageSize());
        printer.setPageOrientation(setup.layout.orientation());
    }
    if (setup.chosenResolution)
        printer.setResolution(setup.chosenResolution->vertical);
    if (!printer.isValid() || printer.resolution() <= 0)
        Fail(kInvalidPrinter);
}

class RecordedPrintJob final : public PrintJob {
public:
    explicit RecordedPrintJob(const PageSetup &pageSetup)
        : PrintJob(pageSetup)
        , m_page(setup().resolution, setup().drawnArea())
    {
        if (setup().queue.isEmpty()) {
            // Written beside the chosen file and renamed over it only when
            // complete, so a failed print never destroys an existing file.
            // Unbuffered, or a file whose last bytes could not be written
            // would still replace the old one.
            m_file = std::make_unique<QSaveFile>(setup().destination.name);
            if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                failWriting();
        }
    }

    DrawingSurface &canvas() override { return m_page; }

    int end() override
    {
        if (m_file) {
            writeFile();
            return 0;
        }
        // A paused or offline printer would keep the job and print it some
        // day; it is refused as a stopped queue is. Its state is the one
        // the page set-up read when the job began.
        if (setup().state == QueueState::Stopped)
            CheckQueueTakesJobs(setup());
        const QPrinterInfo info = QPrinterInfo::printerInfo(setup().queue);
        if (info.isNull())
            Fail(kInvalidPrinter);
        QPrinter printer(info, QPrinter::HighResolution);
        SetUp(printer, setup());
        if (!Replay(printer, m_page, setup()))
            Fail(kInvalidPrinter);
        // Qt does not tell the spooler's job id.
        return 0;
    }

    // Nothing was begun on the printer: the recording goes with the job.
    void abort() override
    {
        if (m_file)
            m_file->cancelWriting();
    }

private:
    // Without the viewer preferences of the other platforms' files: a
    // viewer may offer to fit this page to its printer's paper.
    void writeFile()
    {
        {
            QPdfWriter writer(m_file.get());
            writer.setCreator(QStringLiteral("Galbures"));
            writer.setResolution(setup().resolution);
            if (!writer.setPageLayout(setup().layout) || !Replay(writer, m_page, setup()))
                Fail(kCannotDrawPage);
        }
        if (!m_file->commit())
            failWriting();
    }

    [[noreturn]] void failWriting()
    {
        // Windows reports no errno for files: the kind of failure, in French.
        Fail(kCannotWriteFile, QDir::toNativeSeparators(setup().destination.name),
             FrenchFileError(m_file->error(), 0));
    }

    RecordedPage m_page;
    std::unique_ptr<QSaveFile> m_file; // a PDF file destination's
};

} // namespace

std::unique_ptr<PrintJob> BeginPrintJob(const PageSetup &setup)
{
    return std::make_unique<RecordedPrintJob>(setup);
}

} // namespace galbures
