#include "Printer.h"

#include "PdfSubject.h"
#include "PdfViewerPreferences.h"
#include "QtSurface.h"
#include "SheetFailure.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <cmath>

namespace galbures {

namespace {

// Used when the queue does not say, and for PDF files.
constexpr int kDefaultResolution = 1200;
// Resolutions outside this range are not taken from a queue.
constexpr int kLowestResolution = 72;
constexpr int kHighestResolution = 9600;
// CUPS gives media sizes and margins in hundredths of a millimetre.
constexpr double kCupsUnitsPerMm = 100.0;

const char *const kSpoolerUnavailable = "Le service d'impression ne répond pas";
const char *const kQueueStopped = "L'imprimante « %1 » est arrêtée";
const char *const kQueueNotAccepting = "L'imprimante « %1 » n'accepte pas de travaux";
const char *const kJobRefused = "Le service d'impression a refusé le travail : %1";
const char *const kCannotWriteFile = "Impossible d'écrire le fichier « %1 » : %2";
const char *const kPaperUnavailable = "Le format de papier « %1 » n'est pas disponible sur l'imprimante « %2 »";
const char *const kCannotDrawPage = "Impossible de préparer la page à imprimer";

[[noreturn]] void fail(const QString &text) { throw SheetFailure(text.toStdString()); }

// How long the spooler may take to answer before it counts as gone.
constexpr int kSpoolerAnswerMs = 3000;

int giveUp(http_t *, void *) { return 0; }

// Whether the spooler answers at all, asked on a connection of our own that
// gives up after a few seconds. libcups' default connection waits minutes
// on a spooler that takes connections but does not answer, and once it
// cannot connect, it reports every queue as missing.
bool spoolerAnswers()
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                1, kSpoolerAnswerMs, nullptr);
    if (!http)
        return false;
    httpSetTimeout(http, kSpoolerAnswerMs / 1000.0, giveUp, nullptr);
    // Any answer will do, "no default queue" included.
    ipp_t *response = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    const bool answered = response != nullptr;
    ippDelete(response);
    httpClose(http);
    return answered;
}

// A destination as libcups describes it, freed on every path.
class CupsDest {
public:
    // name null: the system's default queue.
    explicit CupsDest(const char *name) : m_spoolerAnswers(spoolerAnswers())
    {
        if (!m_spoolerAnswers)
            return;
        m_dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
        if (m_dest)
            m_info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, m_dest);
    }
    ~CupsDest()
    {
        if (m_info)
            cupsFreeDestInfo(m_info);
        if (m_dest)
            cupsFreeDests(1, m_dest);
    }
    CupsDest(const CupsDest &) = delete;
    CupsDest &operator=(const CupsDest &) = delete;

    bool spoolerAnswered() const { return m_spoolerAnswers; }
    bool found() const { return m_dest != nullptr && m_info != nullptr; }
    QString name() const { return QString::fromUtf8(m_dest->name); }
    QString option(const char *key) const
    {
        return QString::fromUtf8(cupsGetOption(key, m_dest->num_options, m_dest->options));
    }

    // The queue's own default resolution, vertical part, in dots per inch;
    // kDefaultResolution when it does not say.
    int verticalResolution() const
    {
        ipp_attribute_t *attr =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, m_dest, m_info, "printer-resolution");
        if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION)
            return kDefaultResolution;
        int vertical = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        ippGetResolution(attr, 0, &vertical, &units);
        if (units == IPP_RES_PER_CM)
            vertical = static_cast<int>(std::lround(vertical * 2.54));
        if (vertical < kLowestResolution || vertical > kHighestResolution)
            return kDefaultResolution;
        return vertical;
    }

    // Whether the queue has this paper: a spooler would silently print a
    // size it lacks on its default paper, cutting or shifting the arcs.
    bool hasPaper(const QPageSize &paper) const
    {
        const QSizeF size = paper.size(QPageSize::Millimeter);
        cups_size_t found{};
        return cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, m_dest, m_info,
                                      static_cast<int>(std::lround(size.width() * kCupsUnitsPerMm)),
                                      static_cast<int>(std::lround(size.height() * kCupsUnitsPerMm)),
                                      CUPS_MEDIA_FLAGS_DEFAULT, &found) != 0;
    }

    // The queue's default paper with its printable margins.
    QPageLayout defaultLayout() const
    {
        // cupsGetDestMediaDefault() ignores the queue's media-default and
        // answers Letter when the queue has no "media" option: look the
        // default up by its name instead.
        cups_size_t size{};
        ipp_attribute_t *media =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, m_dest, m_info, "media");
        const char *mediaName = media ? ippGetString(media, 0, nullptr) : nullptr;
        const bool known =
            (mediaName && cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, m_dest, m_info, mediaName,
                                                 0, &size)) ||
            cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, m_dest, m_info, 0, &size);
        if (!known || size.width <= 0 || size.length <= 0)
            return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        const QPageSize paper(QSizeF(size.width / kCupsUnitsPerMm, size.length / kCupsUnitsPerMm),
                              QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        const QMarginsF margins(size.left / kCupsUnitsPerMm, size.top / kCupsUnitsPerMm,
                                size.right / kCupsUnitsPerMm, size.bottom / kCupsUnitsPerMm);
        return QPageLayout(paper, QPageLayout::Portrait, margins, QPageLayout::Millimeter);
    }

private:
    bool m_spoolerAnswers = false;
    cups_dest_t *m_dest = nullptr;
    cups_dinfo_t *m_info = nullptr;
};

// Fails unless the queue exists and can take a job now.
void checkQueueUsable(const CupsDest &dest, bool isDefault)
{
    if (!dest.found()) {
        if (!dest.spoolerAnswered())
            fail(QString::fromUtf8(kSpoolerUnavailable));
        fail(QString::fromUtf8(isDefault ? kNoDefaultPrinter : kInvalidPrinter));
    }
}

// Why the spooler took no job, from the state libcups left after the
// submission.
QString refusalText(const QString &queue)
{
    const ipp_status_t status = cupsLastError();
    const QString reason = QString::fromUtf8(cupsLastErrorString());
    switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return QString::fromUtf8(kQueueNotAccepting).arg(queue);
    case IPP_STATUS_ERROR_NOT_FOUND:
        return QString::fromUtf8(kInvalidPrinter);
    default:
        break;
    }
    // libcups gives the same internal error for a queue that has just gone
    // and for a spooler it cannot reach: ask again.
    if (!spoolerAnswers())
        return QString::fromUtf8(kSpoolerUnavailable);
    if (!CupsDest(queue.toUtf8().constData()).found())
        return QString::fromUtf8(kInvalidPrinter);
    return QString::fromUtf8(kJobRefused).arg(reason);
}

// Whether the queue is stopped now, as the spooler says.
bool queueStopped(const QString &queue)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
    if (!dest)
        return false;
    const bool stopped =
        qstrcmp(cupsGetOption("printer-state", dest->num_options, dest->options), "5") == 0;
    cupsFreeDests(1, dest);
    return stopped;
}

// The paper as CUPS names it: a standard size by its key, any other by its
// dimensions, or the spooler would print it on the queue's default paper.
QByteArray mediaOption(const QPageSize &paper)
{
    if (paper.id() != QPageSize::Custom)
        return paper.key().toUtf8();
    const QSizeF millimetres = paper.size(QPageSize::Millimeter);
    return QStringLiteral("Custom.%1x%2mm")
        .arg(millimetres.width(), 0, 'g', 6)
        .arg(millimetres.height(), 0, 'g', 6)
        .toUtf8();
}

// Hands a finished PDF to the queue with no scaling, so that the page
// reaches paper at true size. Returns the job id.
int submitToQueue(const QString &queue, const QString &pdfPath, const QPageLayout &layout)
{
    {
        const CupsDest dest(queue.toUtf8().constData());
        checkQueueUsable(dest, false);
        if (dest.option("printer-state") == QLatin1String("5"))
            fail(QString::fromUtf8(kQueueStopped).arg(queue));
        if (dest.option("printer-is-accepting-jobs") == QLatin1String("false"))
            fail(QString::fromUtf8(kQueueNotAccepting).arg(queue));
    }

    cups_option_t *options = nullptr;
    int count = 0;
    count = cupsAddOption("print-scaling", "none", count, &options);
    count = cupsAddOption("fit-to-page", "false", count, &options);
    count = cupsAddOption("media", mediaOption(layout.pageSize()).constData(), count, &options);
    count = cupsAddOption("orientation-requested",
                          layout.orientation() == QPageLayout::Landscape ? "4" : "3", count,
                          &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
                                   QFile::encodeName(pdfPath).constData(), "", count, options);
    cupsFreeOptions(count, options);
    if (job == 0)
        fail(refusalText(queue));
    // A queue stopped since the check above keeps the job and prints it
    // whenever it is started again: take it back, as if the check had seen it.
    if (queueStopped(queue) &&
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), job, 1) == IPP_STATUS_OK)
        fail(QString::fromUtf8(kQueueStopped).arg(queue));
    return job;
}

// Rewrites the finished spool file with the calibration in its Subject.
bool nameCalibration(QFile &spoolFile, const Calibration &calibration)
{
    if (!spoolFile.flush() || !spoolFile.seek(0))
        return false;
    const QByteArray pdf = WithSubject(spoolFile.readAll(), CalibrationSubject(calibration));
    return spoolFile.resize(0) && spoolFile.seek(0) && spoolFile.write(pdf) == pdf.size();
}

// Calibrations are kept for the paper as it comes out in portrait: in
// landscape the page's x runs along the paper.
std::optional<Calibration> calibrationOf(const QString &queue, const QPageLayout &layout)
{
    if (queue.isEmpty())
        return std::nullopt;
    std::optional<Calibration> calibration = CalibrationStore().find(queue);
    if (calibration && layout.orientation() == QPageLayout::Landscape)
        std::swap(calibration->horizontal, calibration->vertical);
    return calibration;
}

} // namespace

struct Printer::Resolved {
    QString queue; // empty for a PDF file
    QPageLayout layout;
    int resolution = kDefaultResolution;
};

struct Printer::Job {
    Resolved target;
    std::optional<Calibration> calibration;
    std::unique_ptr<QSaveFile> destinationFile; // PDF file destination...
    QBuffer pdfInMemory;                        // ...written there once marked
    std::unique_ptr<QTemporaryFile> spoolFile;  // queue destination
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::unique_ptr<QtSurface> surface;

    QIODevice &device()
    {
        if (destinationFile)
            return pdfInMemory;
        return *spoolFile;
    }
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
        resolved.resolution = kDefaultResolution;
        resolved.layout = m_destination.layout
                              ? *m_destination.layout
                              : QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                            QMarginsF());
        return resolved;
    }

    const bool isDefault = m_destination.kind == PrintDestination::Kind::DefaultQueue;
    const QByteArray name = m_destination.name.toUtf8();
    const CupsDest dest(isDefault ? nullptr : name.constData());
    checkQueueUsable(dest, isDefault);
    resolved.queue = dest.name();
    resolved.resolution = dest.verticalResolution();
    if (m_destination.layout && !dest.hasPaper(m_destination.layout->pageSize()))
        fail(QString::fromUtf8(kPaperUnavailable)
                 .arg(m_destination.layout->pageSize().name(), resolved.queue));
    resolved.layout = m_destination.layout ? *m_destination.layout : dest.defaultLayout();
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

QSize Printer::pageSize()
{
    const Resolved target = m_job ? m_job->target : resolve();
    return target.layout.paintRectPixels(target.resolution).size();
}

std::optional<Calibration> Printer::calibration()
{
    if (m_job)
        return m_job->calibration;
    const Resolved target = resolve();
    return calibrationOf(target.queue, target.layout);
}

std::optional<QString> Printer::queueName()
{
    const QString queue = m_job ? m_job->target.queue : resolve().queue;
    if (queue.isEmpty())
        return std::nullopt;
    return queue;
}

std::int32_t Printer::pageWidth() { return pageSize().width(); }

std::int32_t Printer::pageHeight() { return pageSize().height(); }

void Printer::beginDocument()
{
    if (m_job)
        fail(QString::fromUtf8(kPrintingInProgress));

    auto job = std::make_unique<Job>();
    job->target = resolve();
    if (job->target.queue.isEmpty()) {
        // Written beside the chosen file and renamed over it only when
        // complete, so a failed print never destroys an existing file.
        job->destinationFile = std::make_unique<QSaveFile>(m_destination.name);
        // Unbuffered: a buffered QSaveFile that cannot write its last bytes
        // (a full disk) still commits, and an empty file replaces the old one.
        if (!job->destinationFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            fail(QString::fromUtf8(kCannotWriteFile)
                     .arg(QDir::toNativeSeparators(m_destination.name),
                          job->destinationFile->errorString()));
        job->pdfInMemory.open(QIODevice::ReadWrite);
    } else {
        job->spoolFile = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("galbures-XXXXXX.pdf")));
        if (!job->spoolFile->open())
            fail(QString::fromUtf8(kCannotWriteFile)
                     .arg(QDir::toNativeSeparators(job->spoolFile->fileTemplate()),
                          job->spoolFile->errorString()));
    }

    job->writer = std::make_unique<QPdfWriter>(&job->device());
    job->writer->setCreator(QStringLiteral("Galbures"));
    job->writer->setResolution(job->target.resolution);
    if (!job->writer->setPageLayout(job->target.layout) || !job->painter.begin(job->writer.get()))
        fail(QString::fromUtf8(kCannotDrawPage));

    // Nothing may reach the margins the printer cannot print on.
    const QRect page = job->target.layout.paintRectPixels(job->target.resolution);
    const QRect printable(QPoint(0, 0), page.size());
    job->painter.setClipRect(printable);
    // The clip above stays the printable area on paper; the page is drawn
    // stretched about its centre, and so reaches more or less of itself.
    QRect visible = printable;
    job->calibration = calibrationOf(job->target.queue, job->target.layout);
    if (job->calibration) {
        const QTransform stretch = CalibrationTransform(*job->calibration, QRectF(printable));
        job->painter.setTransform(stretch);
        visible = stretch.inverted().mapRect(QRectF(printable)).toAlignedRect();
    }
    job->surface =
        std::make_unique<QtSurface>(job->painter, job->target.resolution, visible);
    m_job = std::move(job);
}

DrawingSurface &Printer::pageCanvas()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    return *m_job->surface;
}

int Printer::endDocument()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    // The job is over whatever happens below; its files go with it.
    const std::unique_ptr<Job> job = std::move(m_job);
    job->surface.reset();
    if (!job->painter.end())
        fail(QString::fromUtf8(kCannotDrawPage));

    if (job->destinationFile) {
        const QByteArray pdf = WithPrintScalingNone(job->pdfInMemory.data());
        if (job->destinationFile->write(pdf) != pdf.size() || !job->destinationFile->commit())
            fail(QString::fromUtf8(kCannotWriteFile)
                     .arg(QDir::toNativeSeparators(m_destination.name),
                          job->destinationFile->errorString()));
        return 0;
    }
    if (job->calibration && !nameCalibration(*job->spoolFile, *job->calibration))
        fail(QString::fromUtf8(kCannotWriteFile)
                 .arg(QDir::toNativeSeparators(job->spoolFile->fileName()),
                      job->spoolFile->errorString()));
    if (!job->spoolFile->flush())
        fail(QString::fromUtf8(kCannotWriteFile)
                 .arg(QDir::toNativeSeparators(job->spoolFile->fileName()),
                      job->spoolFile->errorString()));
    return submitToQueue(job->target.queue, job->spoolFile->fileName(), job->target.layout);
}

bool Printer::jobInProgress() const { return m_job != nullptr; }

void Printer::abort()
{
    if (!m_job)
        fail(QString::fromUtf8(kNotPrinting));
    const std::unique_ptr<Job> job = std::move(m_job);
    job->surface.reset();
    if (job->destinationFile)
        job->destinationFile->cancelWriting();
    job->painter.end();
    // The temporary files are removed as the job is destroyed.
}

} // namespace galbures
