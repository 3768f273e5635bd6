#include "CupsQueue.h"

#include "PrinterFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUrl>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace galbures {

namespace {

// How long the spooler may take to connect or answer before it counts as gone.
constexpr int kSpoolerAnswerMs = 3000;
// How long a job's answer may take once its document has gone out: a loaded
// spooler may take long to queue it, and giving up then leaves a job that
// may print. Tests shorten it (SetJobAnswerWait).
constexpr std::chrono::milliseconds kJobAnswerWait(60000);
// While a job is handed over, the application's pending events are
// processed at least this often (milliseconds), so its windows stay live.
constexpr int kLiveWindowPollMs = 50;
// The job's title: the printer object's, which the program leaves empty.
constexpr const char *kJobTitle = "";
// CUPS gives media sizes and margins in hundredths of a millimetre.
constexpr double kCupsUnitsPerMm = 100.0;
// Sizes this close are the same paper (kSamePaperMm, in CUPS' units).
constexpr int kSameSizeUnits = static_cast<int>(kSamePaperMm * kCupsUnitsPerMm + 0.5);
// libcups' margins for media listed by name only: 1/4" at the sides, 1/2" at top and bottom.
constexpr int kNamedMediaSideMargin = 635;
constexpr int kNamedMediaEndMargin = 1270;

// Only what the facts and the page set-up read.
const char *const kFactAttributes[] = {
    "printer-name",
    "printer-info",
    "printer-make-and-model",
    "printer-location",
    "printer-state",
    "printer-state-message",
    "printer-state-reasons",
    "printer-is-accepting-jobs",
    "media-supported",
    "media-default",
    "media-col-database",
    "media-col-default",
    "media-source-supported",
    "media-source-default",
    "printer-resolution-supported",
    "printer-resolution-default",
};

std::uint64_t g_requests = 0;
std::chrono::milliseconds g_jobAnswerWait = kJobAnswerWait;
// While a job is handed over, every request keeps the windows live.
int g_handingOver = 0;

int giveUp(http_t *, void *) { return 0; }

// A connection of its own to the spooler, that gives up after
// kSpoolerAnswerMs; none when it cannot connect in that time.
http_t *Connect()
{
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                kSpoolerAnswerMs, nullptr);
    if (http)
        httpSetTimeout(http, kSpoolerAnswerMs / 1000.0, giveUp, nullptr);
    return http;
}

using Response = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// How the spooler answered one request: Refused when it turned the request
// itself away (a name it cannot take) without an IPP answer; Unanswered when
// a job's document went out, then no answer came (none in time, or the
// connection dropped).
enum class Outcome { Answered, NotFound, Refused, Silent, Unanswered };

struct Answer {
    Outcome outcome = Outcome::Silent;
    Response response{nullptr, &ippDelete};
    ipp_status_t status = IPP_STATUS_OK;
    QString message;
    // Unanswered because the program stopped waiting, not because the
    // connection closed under it.
    bool waitRanOut = false;
    // Unanswered because the application is quitting: the job is left
    // with the spooler.
    bool leftToSpooler = false;
};

void ReadAnswer(ipp_t *response, Answer &answer)
{
    answer.response.reset(response);
    answer.status = response ? ippGetStatusCode(response) : cupsLastError();
    answer.message = QString::fromUtf8(cupsLastErrorString());
    if (answer.status == IPP_STATUS_ERROR_NOT_FOUND)
        answer.outcome = Outcome::NotFound;
    else if (response)
        answer.outcome = Outcome::Answered;
    else if (answer.status >= IPP_STATUS_ERROR_BAD_REQUEST &&
             answer.status < IPP_STATUS_ERROR_INTERNAL)
        answer.outcome = Outcome::Refused; // an HTTP client error, which libcups maps there
}

// Notes that the application is asked to quit (its last window closed,
// for one) while it lives.
class QuitWatch final : public QObject {
public:
    QuitWatch()
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
    ~QuitWatch() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }
    bool asked() const { return m_asked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            m_asked = true;
        return false;
    }

private:
    bool m_asked = false;
};

// The time a request has left while the windows stay live, checked by
// libcups whenever it has waited kLiveWindowPollMs on the spooler; the
// application's pending events are processed meanwhile.
struct JobWait {
    QDeadlineTimer deadline;
    // Once a job's document has gone out, an application asked to quit
    // waits no longer for its answer: the spooler keeps the job.
    const QuitWatch *quit = nullptr;
    bool documentOut = false;
    bool leftToSpooler = false;
};

int KeepWaiting(http_t *, void *data)
{
    auto *wait = static_cast<JobWait *>(data);
    if (wait->documentOut && wait->quit && wait->quit->asked()) {
        wait->leftToSpooler = true;
        return 0;
    }
    // A command started from a window meanwhile finds the job in progress
    // (Printer), and may keep this one waiting: the answer that came during
    // it is read first, and only then is the time up.
    if (wait->deadline.hasExpired())
        return 0;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return 1;
}

// One request and its answer, on a connection of its own: libcups' default
// connection waits minutes on a spooler that takes connections but does not
// answer, and once it cannot connect, it reports every queue as missing.
// While a job is handed over, the windows stay live as for the job itself.
Answer Ask(ipp_t *request, const QByteArray &resource)
{
    ++g_requests;
    Answer answer;
    http_t *http = Connect();
    if (!http) {
        ippDelete(request);
        return answer;
    }
    JobWait wait;
    if (g_handingOver > 0) {
        wait.deadline.setRemainingTime(kSpoolerAnswerMs);
        httpSetTimeout(http, kLiveWindowPollMs / 1000.0, KeepWaiting, &wait);
    }
    ipp_t *response = cupsDoRequest(http, request, resource.constData());
    httpClose(http);
    ReadAnswer(response, answer);
    return answer;
}

// Writes the document after the request; HTTP_STATUS_CONTINUE once all of
// it has gone out. Each part that goes out gives the spooler its time again.
http_status_t WriteDocument(http_t *http, QFile &document, JobWait &wait)
{
    if (!document.seek(0))
        return HTTP_STATUS_ERROR;
    char buffer[32768];
    for (;;) {
        const qint64 read = document.read(buffer, sizeof buffer);
        if (read < 0)
            return HTTP_STATUS_ERROR;
        if (read == 0)
            return HTTP_STATUS_CONTINUE;
        const http_status_t status =
            cupsWriteRequestData(http, buffer, static_cast<std::size_t>(read));
        if (status != HTTP_STATUS_CONTINUE)
            return status;
        wait.deadline.setRemainingTime(kSpoolerAnswerMs);
    }
}

// A job's request with its document, on a connection of its own. Until the
// document has gone out, the spooler has the time of any request; after, a
// job may be queued whatever happens, and the answer gets the long wait of a
// job. The application's windows stay live throughout.
Answer SendJob(ipp_t *request, const QByteArray &resource, const QString &file)
{
    ++g_requests;
    Answer answer;
    QFile document(file);
    if (!document.open(QIODevice::ReadOnly)) {
        ippDelete(request);
        Fail(kCannotDrawPage);
    }
    http_t *http = Connect();
    if (!http) {
        ippDelete(request);
        return answer;
    }
    const QuitWatch quit;
    JobWait wait;
    wait.quit = &quit;
    httpSetTimeout(http, kLiveWindowPollMs / 1000.0, KeepWaiting, &wait);
    const std::size_t length = ippLength(request) + static_cast<std::size_t>(document.size());
    ipp_t *response = nullptr;
    bool documentOut = false;
    http_status_t status = HTTP_STATUS_ERROR;
    // As libcups' own requests do, the request is sent again once the
    // spooler has asked for credentials or encryption, which it does before
    // it takes the document.
    for (int attempt = 0; attempt < 3 && !response; ++attempt) {
        wait.deadline.setRemainingTime(kSpoolerAnswerMs);
        status = cupsSendRequest(http, request, resource.constData(), length);
        if (status == HTTP_STATUS_CONTINUE)
            status = WriteDocument(http, document, wait);
        if (status == HTTP_STATUS_CONTINUE) {
            documentOut = true;
            wait.documentOut = true;
            wait.deadline.setRemainingTime(g_jobAnswerWait);
        }
        if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK) {
            response = cupsGetResponse(http, resource.constData());
            status = httpGetStatus(http);
        }
        if (status != HTTP_STATUS_UNAUTHORIZED && status != HTTP_STATUS_UPGRADE_REQUIRED)
            break;
        if (httpGetState(http) != HTTP_STATE_WAITING)
            httpFlush(http);
    }
    httpClose(http);
    ippDelete(request);
    ReadAnswer(response, answer);
    if (!response && documentOut && status == HTTP_STATUS_ERROR) {
        answer.outcome = Outcome::Unanswered;
        answer.leftToSpooler = wait.leftToSpooler;
        answer.waitRanOut = !wait.leftToSpooler && wait.deadline.hasExpired();
    }
    return answer;
}

bool Succeeded(const Answer &answer)
{
    return answer.outcome == Outcome::Answered && answer.status < IPP_STATUS_ERROR_BAD_REQUEST;
}

// The queue's path, its name percent-encoded as in its printer-uri: the
// spooler turns away a path with characters such as "<" in it.
QByteArray QueueResource(const QString &queue)
{
    return "/printers/" + QUrl::toPercentEncoding(queue);
}

// A request about one queue, with the operation attributes every request carries.
ipp_t *QueueRequest(ipp_op_t operation, const QString &queue)
{
    ipp_t *request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

void RequestAttributes(ipp_t *request, const char *const *names, int count)
{
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count,
                  nullptr, names);
}

QString Text(ipp_t *response, const char *name, int index = 0)
{
    ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? QString::fromUtf8(ippGetString(attribute, index, nullptr)) : QString();
}

std::vector<QString> Texts(ipp_t *response, const char *name)
{
    std::vector<QString> texts;
    ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0, count = attribute ? ippGetCount(attribute) : 0; i < count; ++i)
        if (const char *text = ippGetString(attribute, i, nullptr))
            texts.push_back(QString::fromUtf8(text));
    return texts;
}

int Integer(ipp_t *collection, const char *name, int otherwise = 0)
{
    ipp_attribute_t *attribute = ippFindAttribute(collection, name, IPP_TAG_ZERO);
    if (!attribute)
        return otherwise;
    const ipp_tag_t tag = ippGetValueTag(attribute);
    return tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM ? ippGetInteger(attribute, 0) : otherwise;
}

QueueResolution ResolutionAt(ipp_attribute_t *attribute, int index)
{
    int vertical = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int horizontal = ippGetResolution(attribute, index, &vertical, &units);
    if (units == IPP_RES_PER_CM) {
        horizontal = static_cast<int>(std::lround(horizontal * 2.54));
        vertical = static_cast<int>(std::lround(vertical * 2.54));
    }
    return {horizontal, vertical};
}

// One paper as the spooler gives it, in hundredths of a millimetre.
struct Media {
    QString key;
    int width = 0;
    int length = 0;
    int left = 0, right = 0, top = 0, bottom = 0;

    bool sameSize(int otherWidth, int otherLength) const
    {
        return std::abs(width - otherWidth) <= kSameSizeUnits &&
               std::abs(length - otherLength) <= kSameSizeUnits;
    }
    bool sameMargins(const Media &other) const
    {
        return left == other.left && right == other.right && top == other.top &&
               bottom == other.bottom;
    }
    // libcups' choice among entries of one size: the smallest margins that
    // are not zero, so a borderless variant never stands for the paper.
    bool hasSmallerMarginsThan(const Media &best) const
    {
        const auto smaller = [](int mine, int theirs) {
            return (mine > 0 && mine <= theirs) || theirs == 0;
        };
        return smaller(left, best.left) && smaller(right, best.right) && smaller(top, best.top) &&
               smaller(bottom, best.bottom) && !sameMargins(best);
    }
    QMarginsF margins() const
    {
        return QMarginsF(left / kCupsUnitsPerMm, top / kCupsUnitsPerMm, right / kCupsUnitsPerMm,
                         bottom / kCupsUnitsPerMm);
    }
    QueuePaper paper() const
    {
        const QPageSize size(QSizeF(width / kCupsUnitsPerMm, length / kCupsUnitsPerMm),
                             QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        return {key, size, margins(), QSizeF(width / kCupsUnitsPerMm, length / kCupsUnitsPerMm)};
    }
};

// A paper listed by name only, with libcups' margins for such media.
Media NamedMedia(const QString &key, int width, int length)
{
    return Media{key,
                 width,
                 length,
                 kNamedMediaSideMargin,
                 kNamedMediaSideMargin,
                 kNamedMediaEndMargin,
                 kNamedMediaEndMargin};
}

// The standard size a media name stands for, by its PWG or its legacy name.
const pwg_media_t *MediaForName(const QByteArray &name)
{
    const pwg_media_t *pwg = pwgMediaForPWG(name.constData());
    return pwg ? pwg : pwgMediaForLegacy(name.constData());
}

QString SizeName(int width, int length)
{
    const pwg_media_t *pwg = pwgMediaForSize(width, length);
    return pwg && pwg->pwg ? QString::fromUtf8(pwg->pwg) : QString();
}

void ReadMargins(ipp_t *collection, Media &media)
{
    media.left = Integer(collection, "media-left-margin");
    media.right = Integer(collection, "media-right-margin");
    media.top = Integer(collection, "media-top-margin");
    media.bottom = Integer(collection, "media-bottom-margin");
}

// Adds an entry, or lets it stand for an earlier one of the same size when
// its margins are the better choice.
void AddMedia(std::vector<Media> &all, const Media &media)
{
    for (Media &known : all) {
        if (known.width == media.width && known.length == media.length) {
            if (media.hasSmallerMarginsThan(known)) {
                const QString key = known.key;
                known = media;
                known.key = key;
            }
            return;
        }
    }
    all.push_back(media);
}

// One entry of media-col-database: a paper, added to `media`, or the range
// of custom sizes, kept in `facts`. An entry without a usable size adds
// nothing.
void ReadMediaEntry(ipp_t *entry, QueueFacts &facts, std::vector<Media> &media)
{
    ipp_attribute_t *sizeAttribute =
        ippFindAttribute(entry, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t *size = sizeAttribute ? ippGetCollection(sizeAttribute, 0) : nullptr;
    if (!size)
        return;
    ipp_attribute_t *x = ippFindAttribute(size, "x-dimension", IPP_TAG_ZERO);
    ipp_attribute_t *y = ippFindAttribute(size, "y-dimension", IPP_TAG_ZERO);
    if (!x || !y)
        return;
    Media one;
    ReadMargins(entry, one);
    if (ippGetValueTag(x) == IPP_TAG_RANGE && ippGetValueTag(y) == IPP_TAG_RANGE) {
        int upperX = 0;
        int upperY = 0;
        const int lowerX = ippGetRange(x, 0, &upperX);
        const int lowerY = ippGetRange(y, 0, &upperY);
        facts.customMinimum = QSizeF(lowerX, lowerY) / kCupsUnitsPerMm;
        facts.customMaximum = QSizeF(upperX, upperY) / kCupsUnitsPerMm;
        facts.customMargins = one.margins();
        return;
    }
    if (ippGetValueTag(x) != IPP_TAG_INTEGER)
        return;
    one.width = ippGetInteger(x, 0);
    if (ippGetValueTag(y) == IPP_TAG_RANGE) // a roll: its longest sheet
        ippGetRange(y, 0, &one.length);
    else
        one.length = ippGetInteger(y, 0);
    one.key = Text(entry, "media-key");
    if (one.key.isEmpty())
        one.key = Text(entry, "media-size-name");
    if (one.key.isEmpty())
        one.key = SizeName(one.width, one.length);
    AddMedia(media, one);
}

// Papers from media-col-database, else from the names in media-supported.
void ReadPapers(ipp_t *response, QueueFacts &facts, std::vector<Media> &media)
{
    if (ipp_attribute_t *database =
            ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION)) {
        for (int i = 0, count = ippGetCount(database); i < count; ++i)
            ReadMediaEntry(ippGetCollection(database, i), facts, media);
        return;
    }
    for (const QString &name : Texts(response, "media-supported")) {
        if (name.startsWith(QLatin1String("custom_")))
            continue;
        if (const pwg_media_t *pwg = MediaForName(name.toUtf8()))
            AddMedia(media, NamedMedia(name, pwg->width, pwg->length));
    }
}

// The range of custom sizes, which the spooler names in media-supported
// (custom_min_... and custom_max_...) when the queue takes them.
void ReadCustomSizes(ipp_t *response, QueueFacts &facts)
{
    if (!facts.customMaximum.isEmpty())
        return;
    for (const QString &name : Texts(response, "media-supported")) {
        const bool minimum = name.startsWith(QLatin1String("custom_min_"));
        if (!minimum && !name.startsWith(QLatin1String("custom_max_")))
            continue;
        const pwg_media_t *pwg = pwgMediaForPWG(name.toUtf8().constData());
        if (!pwg)
            continue;
        const QSizeF size(pwg->width / kCupsUnitsPerMm, pwg->length / kCupsUnitsPerMm);
        (minimum ? facts.customMinimum : facts.customMaximum) = size;
    }
    if (!facts.customMaximum.isEmpty())
        facts.customMargins = NamedMedia({}, 0, 0).margins();
}

int IndexOfSize(const std::vector<Media> &media, int width, int length)
{
    for (std::size_t i = 0; i < media.size(); ++i)
        if (media[i].sameSize(width, length))
            return static_cast<int>(i);
    return -1;
}

// The default paper: media-default by its name, else media-col-default's size.
int DefaultPaper(ipp_t *response, const std::vector<Media> &media)
{
    const QByteArray name = Text(response, "media-default").toUtf8();
    if (const pwg_media_t *pwg = name.isEmpty() ? nullptr : MediaForName(name)) {
        const int index = IndexOfSize(media, pwg->width, pwg->length);
        if (index >= 0)
            return index;
    }
    if (ipp_attribute_t *col =
            ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_attribute_t *sizeAttribute =
            ippFindAttribute(ippGetCollection(col, 0), "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (ipp_t *size = sizeAttribute ? ippGetCollection(sizeAttribute, 0) : nullptr)
            return IndexOfSize(media, Integer(size, "x-dimension"), Integer(size, "y-dimension"));
    }
    return -1;
}

QueueFacts FactsFrom(ipp_t *response, const QString &asked)
{
    QueueFacts facts;
    facts.name = Text(response, "printer-name");
    if (facts.name.isEmpty())
        facts.name = asked;
    facts.info = Text(response, "printer-info");
    facts.makeAndModel = Text(response, "printer-make-and-model");
    facts.location = Text(response, "printer-location");
    switch (Integer(response, "printer-state", IPP_PSTATE_IDLE)) {
    case IPP_PSTATE_PROCESSING:
        facts.state = QueueState::Printing;
        break;
    case IPP_PSTATE_STOPPED:
        facts.state = QueueState::Stopped;
        break;
    default:
        facts.state = QueueState::Idle;
        break;
    }
    if (ipp_attribute_t *accepting =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        facts.acceptingJobs = ippGetBoolean(accepting, 0) != 0;
    facts.stateMessage = Text(response, "printer-state-message").trimmed();
    for (const QString &reason : Texts(response, "printer-state-reasons"))
        if (reason != QLatin1String("none"))
            facts.stateReasons.push_back(reason);

    std::vector<Media> media;
    ReadPapers(response, facts, media);
    ReadCustomSizes(response, facts);
    for (const Media &one : media)
        facts.papers.push_back(one.paper());
    facts.defaultPaper = DefaultPaper(response, media);

    facts.sources = Texts(response, "media-source-supported");
    facts.defaultSource = Text(response, "media-source-default");

    if (ipp_attribute_t *supported =
            ippFindAttribute(response, "printer-resolution-supported", IPP_TAG_RESOLUTION)) {
        for (int i = 0, count = ippGetCount(supported); i < count; ++i)
            facts.resolutions.push_back(ResolutionAt(supported, i));
    }
    if (ipp_attribute_t *preferred =
            ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        const QueueResolution chosen = ResolutionAt(preferred, 0);
        for (std::size_t i = 0; i < facts.resolutions.size(); ++i)
            if (facts.resolutions[i].horizontal == chosen.horizontal &&
                facts.resolutions[i].vertical == chosen.vertical)
                facts.defaultResolution = static_cast<int>(i);
        if (facts.defaultResolution < 0) {
            facts.resolutions.push_back(chosen);
            facts.defaultResolution = static_cast<int>(facts.resolutions.size() - 1);
        }
    }
    return facts;
}

// The facts from one request; none when the spooler has no such queue (or
// no default one). Throws when it does not answer.
std::optional<QueueFacts> AskFacts(ipp_op_t operation, const QString &queue)
{
    ipp_t *request = operation == IPP_OP_CUPS_GET_DEFAULT ? ippNewRequest(operation)
                                                          : QueueRequest(operation, queue);
    RequestAttributes(request, kFactAttributes,
                      static_cast<int>(sizeof kFactAttributes / sizeof *kFactAttributes));
    const Answer answer = Ask(request, queue.isEmpty() ? QByteArray("/") : QueueResource(queue));
    if (answer.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    if (!Succeeded(answer))
        return std::nullopt;
    return FactsFrom(answer.response.get(), queue);
}

// The first queue named by a "Default" line of an lpoptions file.
QString DefaultInOptionsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    for (QString line; in.readLineInto(&line);) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("Default "), Qt::CaseInsensitive))
            continue;
        const QString destination = trimmed.mid(8).trimmed().section(QLatin1Char(' '), 0, 0);
        return destination.section(QLatin1Char('/'), 0, 0);
    }
    return {};
}

bool QueueStopped(const QString &queue)
{
    ipp_t *request = QueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
    const char *const state[] = {"printer-state"};
    RequestAttributes(request, state, 1);
    const Answer answer = Ask(request, QueueResource(queue));
    return Succeeded(answer) &&
           Integer(answer.response.get(), "printer-state") == IPP_PSTATE_STOPPED;
}

// Takes a job back so that nothing of it remains, not even in the history.
bool TakeBack(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 1);
    return Succeeded(Ask(request, QueueResource(queue)));
}

bool Active(int state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD ||
           state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

// What the spooler says of one job: its state (ipp_jstate_t) and whether
// its document has come in whole; none when it does not answer.
struct JobStatus {
    int state = 0;
    bool hasDocument = false;
};

std::optional<JobStatus> AskJobStatus(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    const char *const wanted[] = {"job-state", "number-of-documents"};
    RequestAttributes(request, wanted, 2);
    const Answer answer = Ask(request, QueueResource(queue));
    if (!Succeeded(answer))
        return std::nullopt;
    JobStatus status;
    status.state = Integer(answer.response.get(), "job-state");
    status.hasDocument = Integer(answer.response.get(), "number-of-documents") > 0;
    if (status.state == 0)
        return std::nullopt;
    return status;
}

void CancelJob(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_CANCEL_JOB, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    Ask(request, QueueResource(queue));
}

// The job's document went out but its answer never came: the spooler may
// have it, and the user must not be told it failed while it may print.
// Only this job, known by its id since it was created, is looked at.
// When the connection closed under the answer, the job the spooler holds
// with its document is the job handed over. When the program stopped
// waiting, the spooler is too slow to be trusted with it: the job is
// cancelled if it is still to print. Returns the job's id when it is queued
// or printed, else throws what the user reads: cancelled, or, when that
// cannot be known, that it may print.
int SettleUnansweredJob(const QString &queue, int job, bool waitRanOut)
{
    std::optional<JobStatus> status = AskJobStatus(queue, job);
    if (!status)
        Fail(kJobMayHavePrinted);
    if (Active(status->state) && !status->hasDocument) {
        // The document never came in whole: nothing of it can print.
        TakeBack(queue, job);
        Fail(kSpoolerUnavailable);
    }
    if (waitRanOut && Active(status->state)) {
        CancelJob(queue, job);
        // What became of it: it may have printed before the cancel came.
        status = AskJobStatus(queue, job);
        if (!status || Active(status->state))
            Fail(kJobMayHavePrinted);
    }
    if (status->state == IPP_JSTATE_CANCELED || status->state == IPP_JSTATE_ABORTED)
        Fail(kJobCancelled);
    return job;
}

// The paper as CUPS names it: a standard size by its key, any other by its
// dimensions, or the spooler would print it on the queue's default paper.
QByteArray MediaOption(const QPageSize &paper)
{
    if (paper.id() != QPageSize::Custom)
        return paper.key().toUtf8();
    const QSizeF millimetres = paper.size(QPageSize::Millimeter);
    return QStringLiteral("Custom.%1x%2mm")
        .arg(millimetres.width(), 0, 'g', 6)
        .arg(millimetres.height(), 0, 'g', 6)
        .toUtf8();
}

// The options a page is printed with, by name, in the order they are given:
// a later option of the same name stands for an earlier one.
using JobOptions = std::vector<std::pair<QByteArray, QByteArray>>;

// No scaling, so that the page reaches paper at true size; the paper and
// its orientation; the resolution and the source when chosen; then what the
// driver is given.
JobOptions OptionsOf(const QueueJob &job)
{
    JobOptions options = {
        {"print-scaling", "none"},
        {"fit-to-page", "false"},
        {"media", MediaOption(job.layout.pageSize())},
        {"orientation-requested", job.layout.orientation() == QPageLayout::Landscape ? "4" : "3"},
    };
    if (job.resolution) {
        const QByteArray resolution = QByteArray::number(job.resolution->horizontal) + 'x' +
                                      QByteArray::number(job.resolution->vertical) + "dpi";
        options.emplace_back("printer-resolution", resolution);
    }
    if (!job.source.isEmpty())
        options.emplace_back("media-source", job.source.toUtf8());
    for (const auto &[option, choice] : job.driverOptions)
        options.emplace_back(option.toUtf8(), choice.toUtf8());
    return options;
}

// The Create-Job request for a job's page, its options among both the
// operation's and the job's attributes, as libcups encodes them.
ipp_t *CreateJobRequest(const QueueJob &job)
{
    ipp_t *request = QueueRequest(IPP_OP_CREATE_JOB, job.queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);

    cups_option_t *options = nullptr;
    int count = 0;
    for (const auto &[name, value] : OptionsOf(job))
        count = cupsAddOption(name.constData(), value.constData(), count, &options);
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    cupsFreeOptions(count, options);
    return request;
}

// The Send-Document request that carries the created job's page, its only
// document.
ipp_t *SendDocumentRequest(const QString &queue, int job)
{
    ipp_t *request = QueueRequest(IPP_OP_SEND_DOCUMENT, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "application/pdf");
    ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    return request;
}

// The media-source keyword the spooler makes of a PPD's InputSlot choice,
// by libcups' own rules: a few names it knows, else the name in lower case
// with dashes where words and numbers meet ("Tray1" is "tray-1").
QString SourceKeyword(const QString &choice)
{
    struct Known {
        const char *name;
        bool prefix; // also names that start with it
        const char *keyword;
    };
    static const Known known[] = {
        {"Auto", true, "auto"},
        {"Default", false, "auto"},
        {"Cassette", false, "main"},
        {"PhotoTray", false, "photo"},
        {"CD", false, "disc"},
        {"Multipurpose", true, "by-pass-tray"},
        {"MP", false, "by-pass-tray"},
        {"MPTray", false, "by-pass-tray"},
        {"LargeCapacity", false, "large-capacity"},
        {"Lower", true, "bottom"},
        {"Middle", true, "middle"},
        {"Upper", true, "top"},
        {"Side", true, "side"},
        {"Roll", false, "main-roll"},
    };
    for (const Known &k : known) {
        const QLatin1String name(k.name);
        if (k.prefix ? choice.startsWith(name, Qt::CaseInsensitive)
                     : choice.compare(name, Qt::CaseInsensitive) == 0)
            return QLatin1String(k.keyword);
    }
    QString keyword;
    for (int i = 0; i < choice.size(); ++i) {
        const QChar c = choice.at(i);
        const QChar next = i + 1 < choice.size() ? choice.at(i + 1) : QChar();
        if (c.isLetterOrNumber())
            keyword += c.toLower();
        else if (!keyword.endsWith(QLatin1Char('-')))
            keyword += QLatin1Char('-');
        const bool wordEnds = c.isLetterOrNumber() && !c.isUpper() && next.isUpper();
        const bool numberStarts = !c.isDigit() && c.isLetter() && next.isDigit();
        if (wordEnds || numberStarts)
            keyword += QLatin1Char('-');
    }
    while (keyword.endsWith(QLatin1Char('-')))
        keyword.chop(1);
    return keyword;
}

// The queue's PPD in a temporary file, in one request; none when the
// spooler has none for it or does not answer.
std::unique_ptr<QTemporaryFile> FetchPpd(const QString &queue)
{
    ++g_requests;
    auto file = std::make_unique<QTemporaryFile>();
    if (!file->open())
        return nullptr;
    http_t *http = Connect();
    if (!http)
        return nullptr;
    const QByteArray resource = QueueResource(queue) + ".ppd";
    const http_status_t status = cupsGetFd(http, resource.constData(), file->handle());
    httpClose(http);
    return status == HTTP_STATUS_OK ? std::move(file) : nullptr;
}

// A PPD text: "<xx>" stands for the byte of hexadecimal value xx; the rest
// is UTF-8, or Latin-1 where it is not valid UTF-8.
QString PpdText(const QByteArray &raw)
{
    QByteArray bytes;
    for (int i = 0; i < raw.size(); ++i) {
        const int end = raw.at(i) == '<' ? raw.indexOf('>', i) : -1;
        if (end > i) {
            bytes += QByteArray::fromHex(raw.mid(i + 1, end - i - 1));
            i = end;
        } else {
            bytes += raw.at(i);
        }
    }
    const QString utf8 = QString::fromUtf8(bytes);
    return (utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8)
        .trimmed();
}

// The French names a PPD gives its InputSlot choices, by choice: its
// translations ("*fr.InputSlot Tray1/Bac 1: ..."), else its own texts when
// it is written in French. libcups' PPD reader keeps only the translations
// of the process's own locale, so the lines are read here.
std::map<QString, QString> FrenchSourceTexts(QIODevice &ppd)
{
    static const QRegularExpression line(
        QStringLiteral("^\\*(?:(fr|fr_[A-Z]{2})\\.)?InputSlot\\s+([^/:\\s]+)/([^:]*):"));
    static const QRegularExpression french(QStringLiteral("^\\*LanguageVersion:\\s*French\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    std::map<QString, QString> translated;
    std::map<QString, QString> own;
    bool inFrench = false;
    while (!ppd.atEnd()) {
        const QByteArray raw = ppd.readLine();
        const QString text = QString::fromLatin1(raw);
        if (french.match(text).hasMatch())
            inFrench = true;
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QByteArray label = raw.mid(match.capturedStart(3), match.capturedLength(3));
        (match.capturedLength(1) > 0 ? translated : own)[match.captured(2)] = PpdText(label);
    }
    if (inFrench)
        translated.insert(own.begin(), own.end()); // translations first
    return translated;
}

} // namespace

std::uint64_t SpoolerRequestCount() { return g_requests; }

std::chrono::milliseconds SetJobAnswerWait(std::chrono::milliseconds wait)
{
    return std::exchange(g_jobAnswerWait, wait);
}

QString UserDefaultQueue()
{
    // "queue/instance" names an instance of the queue, with options of its
    // own that this program does not use: its pages go to the queue.
    const auto queueOf = [](const QString &destination) {
        return destination.section(QLatin1Char('/'), 0, 0);
    };
    const QString lpdest = qEnvironmentVariable("LPDEST");
    if (!lpdest.isEmpty())
        return queueOf(lpdest);
    const QString printer = qEnvironmentVariable("PRINTER");
    if (!printer.isEmpty() && printer != QLatin1String("lp"))
        return queueOf(printer);
    const QString own = DefaultInOptionsFile(QDir::homePath() + QStringLiteral("/.cups/lpoptions"));
    if (!own.isEmpty())
        return own;
    QString serverRoot = qEnvironmentVariable("CUPS_SERVERROOT");
    if (serverRoot.isEmpty())
        serverRoot = QStringLiteral("/etc/cups");
    return DefaultInOptionsFile(serverRoot + QStringLiteral("/lpoptions"));
}

std::optional<QueueFacts> ReadDefaultQueueFacts()
{
    // A default the user named is a chosen printer: one the spooler does
    // not have is an invalid printer, not a missing default.
    const QString own = UserDefaultQueue();
    if (!own.isEmpty())
        return ReadQueueFacts(own);
    return AskFacts(IPP_OP_CUPS_GET_DEFAULT, QString());
}

QueueFacts ReadQueueFacts(const QString &name)
{
    std::optional<QueueFacts> facts = AskFacts(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    if (!facts)
        Fail(kInvalidPrinter);
    return *std::move(facts);
}

DriverFacts ReadDriverFacts(const QString &queue)
{
    const std::unique_ptr<QTemporaryFile> ppd = FetchPpd(queue);
    return ppd && ppd->flush() ? ReadDriverFile(ppd->fileName()) : DriverFacts();
}

std::map<QString, QString> ReadSourceNames(const QueueFacts &facts)
{
    std::map<QString, QString> names;
    const std::unique_ptr<QTemporaryFile> file = FetchPpd(facts.name);
    if (!file || !file->seek(0))
        return names;
    for (const auto &[choice, french] : FrenchSourceTexts(*file)) {
        const QString keyword = SourceKeyword(choice);
        const bool offered =
            std::find(facts.sources.begin(), facts.sources.end(), keyword) != facts.sources.end();
        if (offered && !french.isEmpty())
            names.emplace(keyword, french);
    }
    return names;
}

std::vector<QueueEntry> ListQueues()
{
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    const char *const wanted[] = {"printer-name", "printer-info", "printer-type"};
    RequestAttributes(request, wanted, 3);
    const Answer answer = Ask(request, "/");
    if (answer.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    std::vector<QueueEntry> queues;
    if (!Succeeded(answer)) // no queue at all
        return queues;

    QueueEntry entry;
    const auto flush = [&] {
        if (!entry.name.isEmpty())
            queues.push_back(entry);
        entry = QueueEntry();
    };
    for (ipp_attribute_t *attribute = ippFirstAttribute(answer.response.get()); attribute;
         attribute = ippNextAttribute(answer.response.get())) {
        const char *name = ippGetName(attribute);
        if (!name) { // the end of one printer's group
            flush();
            continue;
        }
        if (!qstrcmp(name, "printer-name"))
            entry.name = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
        else if (!qstrcmp(name, "printer-info"))
            entry.info = QString::fromUtf8(ippGetString(attribute, 0, nullptr));
        else if (!qstrcmp(name, "printer-type"))
            entry.isDefault = (ippGetInteger(attribute, 0) & CUPS_PRINTER_DEFAULT) != 0;
    }
    flush();

    // The user's own default, found among the queues as libcups finds a
    // destination by name (without regard to case), stands for the spooler's.
    const QString own = UserDefaultQueue();
    if (!own.isEmpty()) {
        cups_dest_t *dests = nullptr;
        int count = 0;
        for (const QueueEntry &queue : queues)
            count = cupsAddDest(queue.name.toUtf8().constData(), nullptr, count, &dests);
        const cups_dest_t *found = cupsGetDest(own.toUtf8().constData(), nullptr, count, dests);
        const QString ownQueue = found ? QString::fromUtf8(found->name) : QString();
        cupsFreeDests(count, dests);
        for (QueueEntry &queue : queues)
            queue.isDefault = queue.name == ownQueue;
    }
    std::stable_partition(queues.begin(), queues.end(),
                          [](const QueueEntry &queue) { return queue.isDefault; });
    return queues;
}

int SubmitToQueue(const QueueJob &job, const QString &pdfPath)
{
    struct HandingOver {
        HandingOver() { ++g_handingOver; }
        ~HandingOver() { --g_handingOver; }
    } handingOver;
    // The job first, then its page: the spooler tells the job's id before
    // the page goes out, so that whatever becomes of the answer, only that
    // job is ever looked at or cancelled.
    const QByteArray resource = QueueResource(job.queue);
    const Answer created = Ask(CreateJobRequest(job), resource);
    if (created.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    if (created.outcome == Outcome::NotFound)
        Fail(kInvalidPrinter);
    if (created.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
        Fail(kQueueNotAccepting, job.queue);
    if (!Succeeded(created))
        Fail(kJobRefused, created.message);
    const int id = Integer(created.response.get(), "job-id");
    if (id <= 0)
        Fail(kJobRefused, created.message);

    const Answer answer = SendJob(SendDocumentRequest(job.queue, id), resource, pdfPath);
    if (answer.outcome == Outcome::Unanswered)
        return answer.leftToSpooler ? id : SettleUnansweredJob(job.queue, id, answer.waitRanOut);
    if (!Succeeded(answer)) {
        // No page of it went out, or the spooler turned it away: the job
        // goes, and nothing of it prints.
        TakeBack(job.queue, id);
        if (answer.outcome == Outcome::Silent)
            Fail(kSpoolerUnavailable);
        if (answer.outcome == Outcome::NotFound)
            Fail(kInvalidPrinter);
        if (answer.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            Fail(kQueueNotAccepting, job.queue);
        Fail(kJobRefused, answer.message);
    }

    // A queue stopped just before the job came keeps it and prints it
    // whenever it is started again: take it back, as if it had been seen
    // stopped before. The spooler's answer to the job does not tell.
    if (QueueStopped(job.queue) && TakeBack(job.queue, id))
        Fail(kQueueStopped, job.queue);
    return id;
}

} // namespace galbures
