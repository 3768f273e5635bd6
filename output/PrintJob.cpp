#include "PrintJob.h"

#include "CupsQueue.h"
#include "PageOutput.h"
#include "PdfFileDestination.h"
#include "PdfMarks.h"
#include "PrinterFailure.h"
#include "QtSurface.h"

#include <QDir>
#include <QFileDevice>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace galbures {

namespace {

// A queue's job: the PDF waits in a temporary file, removed with the job,
// and reaches the spooler only once the page is finished.
class QueueSpool final : public PageOutput {
public:
    explicit QueueSpool(const PageSetup &setup)
        : m_setup(setup),
          m_file(QDir(QDir::tempPath()).filePath(QStringLiteral("galbures-XXXXXX.pdf")))
    {
        if (!m_file.open())
            Fail(kCannotWriteFile, QDir::toNativeSeparators(m_file.fileTemplate()),
                 m_file.errorString());
    }

    QIODevice &device() override { return m_file; }

    int deliver() override
    {
        if (!m_file.flush())
            Fail(kCannotWriteFile, QDir::toNativeSeparators(m_file.fileName()),
                 m_file.errorString());
        // The queue's state as the page set-up found it; a change since is
        // the spooler's to tell.
        if (m_setup.state == QueueState::Stopped)
            Fail(kQueueStopped, m_setup.queue);
        if (!m_setup.acceptingJobs)
            Fail(kQueueNotAccepting, m_setup.queue);
        return SubmitToQueue(
            {m_setup.queue, m_setup.layout, m_setup.chosenResolution, m_setup.destination.source},
            m_file.fileName());
    }

    void discard() override {}

private:
    const PageSetup &m_setup;
    QTemporaryFile m_file;
};

// Rewrites the finished PDF with the calibration in its Subject.
void NameCalibration(QIODevice &device, const Calibration &calibration)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file || !file->flush() || !file->seek(0))
        Fail(kCannotDrawPage);
    const QByteArray pdf = WithSubject(file->readAll(), CalibrationSubject(calibration));
    if (!file->resize(0) || !file->seek(0) || file->write(pdf) != pdf.size())
        Fail(kCannotWriteFile, QDir::toNativeSeparators(file->fileName()), file->errorString());
}

} // namespace

PrintJob::PrintJob(const PageSetup &setup) : m_setup(setup)
{
    if (m_setup.queue.isEmpty())
        m_output = std::make_unique<PdfFileDestination>(m_setup.destination.name);
    else
        m_output = std::make_unique<QueueSpool>(m_setup);

    m_writer = std::make_unique<QPdfWriter>(&m_output->device());
    m_writer->setCreator(QStringLiteral("Galbures"));
    m_writer->setResolution(m_setup.resolution);
    if (!m_writer->setPageLayout(m_setup.layout) || !m_painter.begin(m_writer.get()))
        Fail(kCannotDrawPage);
    // Nothing may reach the margins the printer cannot print on.
    m_painter.setClipRect(m_setup.printableArea);
    // The clip above stays the printable area on paper; a calibrated page is
    // drawn stretched about its centre, and so reaches more or less of itself.
    QRect visible = m_setup.printableArea;
    if (m_setup.calibration) {
        const QTransform stretch =
            CalibrationTransform(*m_setup.calibration, QRectF(m_setup.printableArea));
        m_painter.setTransform(stretch);
        visible = stretch.inverted().mapRect(QRectF(m_setup.printableArea)).toAlignedRect();
    }
    m_surface = std::make_unique<QtSurface>(m_painter, m_setup.resolution, visible);
}

PrintJob::~PrintJob()
{
    m_surface.reset();
    if (m_painter.isActive())
        m_painter.end();
}

DrawingSurface &PrintJob::canvas() { return *m_surface; }

int PrintJob::end()
{
    m_surface.reset();
    if (!m_painter.end())
        Fail(kCannotDrawPage);
    if (m_setup.calibration)
        NameCalibration(m_output->device(), *m_setup.calibration);
    return m_output->deliver();
}

void PrintJob::abort()
{
    m_surface.reset();
    m_output->discard();
    m_painter.end();
}

} // namespace galbures
