#include "PrintJob.h"

#include "CupsQueue.h"
#include "FrenchSystemError.h"
#include "PageMapping.h"
#include "PageOutput.h"
#include "PdfFile.h"
#include "PdfMarks.h"
#include "PrinterFailure.h"
#include "QtSurface.h"
#include "TrueSizeNote.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cerrno>

namespace galbures {

namespace {

// A queue's job: the finished PDF waits in a temporary file, removed with
// the job, and reaches the spooler only once the page is finished.
class QueueSpool final : public PageOutput {
public:
    explicit QueueSpool(const PageSetup &setup)
        : m_setup(setup)
        , m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("galbures-XXXXXX.pdf")))
    {
        errno = 0;
        if (!m_file.open())
            Fail(kCannotWriteFile, QDir::toNativeSeparators(m_file.fileTemplate()),
                 FrenchFileError(m_file.error(), errno));
    }

    int deliver(const QByteArray &pdf) override
    {
        errno = 0;
        if (m_file.write(pdf) != pdf.size() || !m_file.flush())
            Fail(kCannotWriteFile, QDir::toNativeSeparators(m_file.fileName()),
                 FrenchFileError(m_file.error(), errno));
        // The queue's state as the page set-up found it; a change since is
        // the spooler's to tell.
        CheckQueueTakesJobs(m_setup);
        return SubmitToQueue({m_setup.queue, m_setup.layout, m_setup.chosenResolution,
                              m_setup.destination.source, m_setup.driverOptions},
                             m_file.fileName());
    }

    void discard() override { }

private:
    const PageSetup &m_setup;
    QTemporaryFile m_file;
};

// One job of one page: a PDF of the page set-up's paper and resolution,
// drawn into memory, marked once finished, then handed to its output.
class CupsPrintJob final : public PrintJob {
public:
    explicit CupsPrintJob(const PageSetup &pageSetup);
    ~CupsPrintJob() override;

    DrawingSurface &canvas() override { return *m_surface; }
    int end() override;
    void abort() override;

private:
    std::unique_ptr<PageOutput> m_output;
    QBuffer m_pdf;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    std::unique_ptr<QtSurface> m_surface;
};

CupsPrintJob::CupsPrintJob(const PageSetup &pageSetup)
    : PrintJob(pageSetup)
{
    // The outputs keep the job's own copy of the set-up.
    const PageSetup &page = setup();
    if (page.queue.isEmpty())
        m_output = std::make_unique<PdfFile>(page.destination.name);
    else
        m_output = std::make_unique<QueueSpool>(page);

    m_pdf.open(QIODevice::ReadWrite);
    m_writer = std::make_unique<QPdfWriter>(&m_pdf);
    m_writer->setCreator(QStringLiteral("Galbures"));
    if (!page.title.isEmpty())
        m_writer->setTitle(page.title);
    m_writer->setResolution(page.resolution);
    // Drawn from the paper's corner, so that the page is placed by the
    // queue's own margins, not by Qt's whole points.
    QPageLayout paper = page.layout;
    paper.setMode(QPageLayout::FullPageMode);
    if (!m_writer->setPageLayout(paper) || !m_painter.begin(m_writer.get()))
        Fail(kCannotDrawPage);
    const MappedPage mapped = MapPageOntoDevice(m_painter, page, PageDevice::Paper);
    m_surface =
        std::make_unique<QtSurface>(m_painter, page.resolution, mapped.drawnArea, mapped.stretch);
}

CupsPrintJob::~CupsPrintJob()
{
    m_surface.reset();
    if (m_painter.isActive())
        m_painter.end();
}

int CupsPrintJob::end()
{
    m_surface.reset();
    // A PDF file tells, on its page, how to print it at true size.
    if (setup().queue.isEmpty())
        DrawTrueSizeNote(m_painter, setup());
    if (!m_painter.end())
        Fail(kCannotDrawPage);
    PdfMarks marks;
    marks.pageSize = setup().paperPoints();
    // Named as the paper's, as the set-up shows it, whatever the orientation.
    if (const std::optional<Calibration> &calibration = setup().calibration)
        marks.subject = CalibrationSubject(TurnedFor(*calibration, setup().layout.orientation()));
    // A PDF file is printed again from a viewer, which must not shrink it.
    marks.printScalingNone = setup().queue.isEmpty();
    return m_output->deliver(WithMarks(m_pdf.data(), marks));
}

void CupsPrintJob::abort()
{
    m_surface.reset();
    m_output->discard();
    m_painter.end();
}

} // namespace

std::unique_ptr<PrintJob> BeginPrintJob(const PageSetup &setup)
{
    return std::make_unique<CupsPrintJob>(setup);
}

} // namespace galbures
