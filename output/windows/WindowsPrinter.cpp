// The printer on Windows: Qt's print support over the system's spooler.
//
// Qt's Windows print engine cannot take back a job once begun (its abort
// does nothing and the spooler prints what it has, a blank page at least),
// so the page is first recorded and a job is begun only to play it, once
// the whole drawing has succeeded. A failure while drawing
// never reaches the spooler.

#include "Printer.h"

#include "QtSurface.h"
#include "RecordedPage.h"
#include "SheetFailure.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace galbures {

namespace {

// PDF files are drawn at this resolution.
constexpr int kPdfResolution = 1200;

const char *const kCannotWriteFile = "Impossible d'écrire le fichier « %1 » : %2";
const char *const kPaperUnavailable = "Le format de papier « %1 » n'est pas disponible sur l'imprimante « %2 »";
const char *const kCannotDrawPage = "Impossible de préparer la page à imprimer";

[[noreturn]] void fail(const QString &text) { throw SheetFailure(text.toStdString()); }

QPrinterInfo printerFor(const PrintDestination &destination)
{
    if (destination.kind == PrintDestination::Kind::DefaultQueue) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull() || info.printerName().isEmpty())
            fail(QString::fromUtf8(kNoDefaultPrinter));
        return info;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(destination.name);
    if (info.isNull())
        fail(QString::fromUtf8(kInvalidPrinter));
    return info;
}

bool hasPaper(const QPrinterInfo &info, const QPageSize &paper)
{
    const QList<QPageSize> papers = info.supportedPageSizes();
    return std::any_of(papers.begin(), papers.end(),
                       [&paper](const QPageSize &p) { return p.isEquivalentTo(paper); });
}

// Sets `printer` up for the destination: its paper, orientation and
// resolution when chosen, the printer's own otherwise. At HighResolution the
// printer's device pixels are those of its vertical resolution.
void configure(QPrinter &printer, const QPrinterInfo &info, const PrintDestination &destination)
{
    if (!printer.isValid())
        fail(QString::fromUtf8(kInvalidPrinter));
    // The job's document name is left empty.
    printer.setDocName(QString());
    printer.setFullPage(false);
    if (destination.layout) {
        if (!hasPaper(info, destination.layout->pageSize()))
            fail(QString::fromUtf8(kPaperUnavailable)
                     .arg(destination.layout->pageSize().name(), info.printerName()));
        printer.setPageSize(destination.layout->pageSize());
        printer.setPageOrientation(destination.layout->orientation());
    }
    if (destination.resolution)
        printer.setResolution(*destination.resolution);
    if (!printer.isValid() || printer.resolution() <= 0)
        fail(QString::fromUtf8(kInvalidPrinter));
}

} // namespace

struct Printer::Resolved {
    QString printer; // empty for a PDF file
    QPageLayout layout;
    int resolution = kPdfResolution;
    QSize page; // the printable area, device pixels
};

struct Printer::Job {
    Resolved target;
    std::unique_ptr<QSaveFile> destinationFile; // PDF file destination
    std::unique_ptr<RecordedPage> page;
};

Printer::Printer() = default;

Printer::~Printer()
{
    if (jobInProgress())
        abort();
}

void Printer::setDestination(const PrintDestination &destination)
{
    if (jobInProgress())
        fail(QString::fromUtf8(kPrintingInProgress));
    m_destination = destination;
}

const PrintDestination &Printer::destination() const { return m_destination; }

Printer::Resolved Printer::resolve() const
{
    Resolved resolved;
    if (m_destination.kind == PrintDestination::Kind::PdfFile) {
        resolved.resolution = kPdfResolution;
        resolved.layout = m_destination.layout
                              ? *m_destination.layout
                              : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                            QMarginsF());
        resolved.page = resolved.layout.paintRectPixels(resolved.resolution).size();
        return resolved;
    }

    const QPrinterInfo info = printerFor(m_destination);
    QPrinter printer(info, QPrinter::HighResolution);
    configure(printer, info, m_destination);
    resolved.printer = info.printerName();
    resolved.resolution = printer.resolution();
    resolved.layout = printer.pageLayout();
    resolved.page = QSize(printer.width(), printer.height());
    if (resolved.page.isEmpty())
        fail(QString::fromUtf8(kInvalidPrinter));
    return resolved;
}

int Printer::verticalResolution()
{
    if (m_job)
        return m_job->target.resolution;
    return resolve().resolution;
}

QPageLayout Printer::pageLayout()
{
    if (m_job)
        return m_job->target.layout;
    return resolve().layout;
}

QSize Printer::pageSize() { return m_job ? m_job->target.page : resolve().page; }

std::int32_t Printer::pageWidth() { return pageSize().width(); }

std::int32_t Printer::pageHeight() { return pageSize().height(); }

void Printer::beginDocument()
{
    if (m_job)
        fail(QString::fromUtf8(kPrintingInProgress));

    auto job = std::make_unique<Job>();
    job->target = resolve();
    if (job->target.printer.isEmpty()) {
        // Written beside the chosen file and renamed over it only when
        // complete, so a failed print never destroys an existing file.
        job->destinationFile = std::make_unique<QSaveFile>(m_destination.name);
        if (!job->destinationFile->open(QIODevice::WriteOnly))
            fail(QString::fromUtf8(kCannotWriteFile)
                     .arg(QDir::toNativeSeparators(m_destination.name),
                          job->destinationFile->errorString()));
    }
    job->page = std::make_unique<RecordedPage>(job->target.resolution,
                                               QRect(QPoint(0, 0), job->target.page));
    m_job = std::move(job);
}

DrawingSurface &Printer::pageCanvas()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    return *m_job->page;
}

namespace {

// Plays the recorded page onto a device begun for it. Nothing may reach
// the margins the printer cannot print on.
bool replay(QPaintDevice &device, const RecordedPage &page, int dotsPerInch,
            const QSize &printable)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect area(QPoint(0, 0), printable);
    painter.setClipRect(area);
    {
        QtSurface surface(painter, dotsPerInch, area);
        page.playOn(surface);
    }
    return painter.end();
}

} // namespace

int Printer::endDocument()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    // The job is over whatever happens below.
    const std::unique_ptr<Job> job = std::move(m_job);

    if (job->destinationFile) {
        // Without the viewer preferences of the other platforms' files:
        // a viewer may offer to fit this page to its printer's paper.
        {
            QPdfWriter writer(job->destinationFile.get());
            writer.setCreator(QStringLiteral("Galbures"));
            writer.setResolution(job->target.resolution);
            if (!writer.setPageLayout(job->target.layout) ||
                !replay(writer, *job->page, job->target.resolution, job->target.page))
                fail(QString::fromUtf8(kCannotDrawPage));
        }
        if (!job->destinationFile->commit())
            fail(QString::fromUtf8(kCannotWriteFile)
                     .arg(QDir::toNativeSeparators(m_destination.name),
                          job->destinationFile->errorString()));
        return 0;
    }

    // The printer the page was drawn for, set up as it was then.
    PrintDestination named = m_destination;
    named.kind = PrintDestination::Kind::Queue;
    named.name = job->target.printer;
    const QPrinterInfo info = printerFor(named);
    QPrinter printer(info, QPrinter::HighResolution);
    configure(printer, info, named);
    if (!replay(printer, *job->page, job->target.resolution, job->target.page))
        fail(QString::fromUtf8(kInvalidPrinter));
    // Qt does not tell the spooler's job id.
    return 0;
}

bool Printer::jobInProgress() const { return m_job != nullptr; }

void Printer::abort()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    const std::unique_ptr<Job> job = std::move(m_job);
    if (job->destinationFile)
        job->destinationFile->cancelWriting();
    // Nothing was begun on the printer: the recording goes with the job.
}

} // namespace galbures
