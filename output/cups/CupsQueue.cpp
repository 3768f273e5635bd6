#include "CupsQueue.h"

#include "PrinterFailure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <cups/cups.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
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

using Response = std::unique_ptr<ipp_t, decltype(&ippDelete)>;

// How the spooler answered one request: Refused when it turned the request
// itself away (a name it cannot take) without an IPP answer; Unanswered when
// a job's document went out, then no answer came (none in time, or the
// connection dropped).
enum class Outcome { Answered, NotFound, Refused, Silent, Unanswered };

struct Answer {
    Outcome outcome = Outcome::Silent;
    Response response{nullptr, &ippDelete};
    ipp_status_t status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    QString message;
    // Unanswered because the program stopped waiting, not because the
    // connection closed under it.
    bool waitRanOut = false;
    // Unanswered because the application is quitting: the job is left
    // with the spooler.
    bool leftToSpooler = false;
};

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

// The time one exchange with the spooler has, whole: connecting, the
// request, and the answer read to its end. libcups checks it whenever it
// has waited kLiveWindowPollMs on the spooler, and the application's
// pending events are processed meanwhile, so its windows stay painted;
// input reaches them only while a job is handed over, when a command
// started from them finds the job in progress (Printer).
struct Wait {
    QDeadlineTimer deadline;
    // Once a job's document has gone out, an application asked to quit
    // waits no longer for its answer: the spooler keeps the job.
    const QuitWatch *quit = nullptr;
    bool documentOut = false;
    bool leftToSpooler = false;

    Wait()
        : deadline(kSpoolerAnswerMs)
    { }
};

// The application's pending events, processed while the spooler is waited on.
void ProcessPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(g_handingOver > 0 ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
}

int KeepWaiting(http_t *, void *data)
{
    auto *wait = static_cast<Wait *>(data);
    if (wait->documentOut && wait->quit && wait->quit->asked()) {
        wait->leftToSpooler = true;
        return 0;
    }
    // A command started from a window meanwhile may keep this one waiting:
    // the answer that came during it is read first, and only then is the
    // time up.
    if (wait->deadline.hasExpired())
        return 0;
    ProcessPendingEvents();
    return 1;
}

// A connection of its own to the spooler, bound to `wait`; none when it
// cannot connect in the time left. libcups' default connection waits
// minutes on a spooler that takes connections but does not answer, and
// once it cannot connect, it reports every queue as missing.
http_t *Connect(Wait &wait)
{
    const int left =
        static_cast<int>(std::min<qint64>(wait.deadline.remainingTime(), kSpoolerAnswerMs));
    if (left <= 0)
        return nullptr;
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                left, nullptr);
    if (http)
        httpSetTimeout(http, kLiveWindowPollMs / 1000.0, KeepWaiting, &wait);
    return http;
}

// Reads the body of the answer whose status line has come, whole, into
// memory; false when it does not come whole in the time of `wait`. A body
// that trickles in never keeps libcups waiting long enough to check the
// time: it is checked here, and the windows kept painted, at each part.
bool ReadBody(http_t *http, const Wait &wait, QByteArray &body)
{
    char buffer[65536];
    QDeadlineTimer events(kLiveWindowPollMs);
    for (;;) {
        const ssize_t got = httpRead2(http, buffer, sizeof buffer);
        if (got < 0 || wait.deadline.hasExpired())
            return false;
        if (got == 0)
            break;
        body.append(buffer, static_cast<qsizetype>(got));
        if (events.hasExpired()) {
            ProcessPendingEvents();
            events.setRemainingTime(kLiveWindowPollMs);
        }
    }
    // libcups reports a wait cut short as the body's end.
    if (wait.deadline.hasExpired() || wait.leftToSpooler)
        return false;
    const off_t length = httpGetLength2(http);
    return length <= 0 || body.size() == length;
}

// An IPP message parsed from memory.
struct MemoryReader {
    const QByteArray &bytes;
    qsizetype at = 0;
};

ssize_t ReadFromMemory(void *data, ipp_uchar_t *buffer, size_t wanted)
{
    auto *reader = static_cast<MemoryReader *>(data);
    const qsizetype count =
        std::min<qsizetype>(static_cast<qsizetype>(wanted), reader->bytes.size() - reader->at);
    std::memcpy(buffer, reader->bytes.constData() + reader->at, static_cast<std::size_t>(count));
    reader->at += count;
    return count;
}

// The IPP answer to a request sent on `http`: its status, then its message
// read whole and parsed. None, with `status` the HTTP one, when the spooler
// gave no IPP answer; HTTP_STATUS_ERROR when it did not come whole in time.
ipp_t *ReadResponse(http_t *http, const Wait &wait, http_status_t &status)
{
    do
        status = httpUpdate(http);
    while (status == HTTP_STATUS_CONTINUE);
    if (status != HTTP_STATUS_OK) {
        if (status != HTTP_STATUS_ERROR)
            httpFlush(http);
        return nullptr;
    }
    QByteArray body;
    if (!ReadBody(http, wait, body)) {
        status = HTTP_STATUS_ERROR;
        return nullptr;
    }
    ipp_t *response = ippNew();
    MemoryReader reader{body};
    if (ippReadIO(&reader, ReadFromMemory, 1, nullptr, response) != IPP_STATE_DATA) {
        ippDelete(response);
        status = HTTP_STATUS_ERROR;
        return nullptr;
    }
    return response;
}

// What the user reads of an answer: the spooler's own status message, or
// the name of its status; for an HTTP failure with no IPP answer, libcups'
// own status for it and the HTTP status's text.
void ReadAnswer(ipp_t *response, http_status_t status, Answer &answer)
{
    answer.response.reset(response);
    if (response) {
        answer.status = ippGetStatusCode(response);
        ipp_attribute_t *message = ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
        answer.message = QString::fromUtf8(message ? ippGetString(message, 0, nullptr)
                                                   : ippErrorString(answer.status));
        answer.outcome =
            answer.status == IPP_STATUS_ERROR_NOT_FOUND ? Outcome::NotFound : Outcome::Answered;
        return;
    }
    switch (status) {
    case HTTP_STATUS_NOT_FOUND:
        answer.status = IPP_STATUS_ERROR_NOT_FOUND;
        break;
    case HTTP_STATUS_UNAUTHORIZED:
        answer.status = IPP_STATUS_ERROR_NOT_AUTHENTICATED;
        break;
    case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED:
        answer.status = IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
        break;
    case HTTP_STATUS_FORBIDDEN:
        answer.status = IPP_STATUS_ERROR_FORBIDDEN;
        break;
    case HTTP_STATUS_BAD_REQUEST:
        answer.status = IPP_STATUS_ERROR_BAD_REQUEST;
        break;
    case HTTP_STATUS_REQUEST_TOO_LARGE:
        answer.status = IPP_STATUS_ERROR_REQUEST_VALUE;
        break;
    case HTTP_STATUS_NOT_IMPLEMENTED:
        answer.status = IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED;
        break;
    case HTTP_STATUS_NOT_SUPPORTED:
        answer.status = IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED;
        break;
    case HTTP_STATUS_ERROR:
        answer.status = IPP_STATUS_ERROR_INTERNAL;
        break;
    default:
        answer.status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        break;
    }
    answer.message = QString::fromUtf8(httpStatus(status));
    if (answer.status == IPP_STATUS_ERROR_NOT_FOUND)
        answer.outcome = Outcome::NotFound;
    else if (answer.status >= IPP_STATUS_ERROR_BAD_REQUEST &&
             answer.status < IPP_STATUS_ERROR_INTERNAL)
        answer.outcome = Outcome::Refused; // an HTTP client error
}

// Writes the document after the request; HTTP_STATUS_CONTINUE once all of
// it has gone out. Each part that goes out gives the spooler its time
// again, up to the job's wait in all.
http_status_t WriteDocument(http_t *http, QFile &document, Wait &wait)
{
    if (!document.seek(0))
        return HTTP_STATUS_ERROR;
    const QDeadlineTimer whole(g_jobAnswerWait);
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
        wait.deadline.setRemainingTime(std::min<qint64>(kSpoolerAnswerMs, whole.remainingTime()));
    }
}

// One request and its answer, with the document after it when there is
// one, on a connection of its own, within the wait's time. Until the
// document has gone out, the spooler has the time of any request; after,
// a job may be queued whatever happens, and the answer gets the long wait
// of a job. As libcups' own requests do, the request is sent again once the
// spooler has asked for credentials or encryption, which it does before it
// takes the document.
Answer Exchange(ipp_t *request, const QByteArray &resource, QFile *document = nullptr)
{
    ++g_requests;
    Answer answer;
    const QuitWatch quit;
    Wait wait;
    wait.quit = &quit;
    http_t *http = Connect(wait);
    if (!http) {
        ippDelete(request);
        return answer;
    }
    const std::size_t length =
        ippLength(request) + (document ? static_cast<std::size_t>(document->size()) : 0);
    ipp_t *response = nullptr;
    http_status_t status = HTTP_STATUS_ERROR;
    for (int attempt = 0; attempt < 3 && !response; ++attempt) {
        status = cupsSendRequest(http, request, resource.constData(), length);
        if (status == HTTP_STATUS_CONTINUE && document) {
            status = WriteDocument(http, *document, wait);
            if (status == HTTP_STATUS_CONTINUE) {
                wait.documentOut = true;
                wait.deadline.setRemainingTime(g_jobAnswerWait);
            }
        }
        if (status == HTTP_STATUS_CONTINUE || status == HTTP_STATUS_OK)
            response = ReadResponse(http, wait, status);
        if (status == HTTP_STATUS_UNAUTHORIZED) {
            if (cupsDoAuthentication(http, "POST", resource.constData()) != 0) {
                status = HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;
                break;
            }
        } else if (status != HTTP_STATUS_UPGRADE_REQUIRED) {
            break;
        }
        if (wait.deadline.hasExpired() || httpReconnect2(http, kSpoolerAnswerMs, nullptr) != 0)
            break;
        if (status == HTTP_STATUS_UPGRADE_REQUIRED)
            httpEncryption(http, HTTP_ENCRYPTION_REQUIRED);
    }
    httpClose(http);
    ippDelete(request);
    ReadAnswer(response, status, answer);
    if (!response && wait.documentOut && status == HTTP_STATUS_ERROR) {
        answer.outcome = Outcome::Unanswered;
        answer.leftToSpooler = wait.leftToSpooler;
        answer.waitRanOut = !wait.leftToSpooler && wait.deadline.hasExpired();
    }
    return answer;
}

// A request with no document.
Answer Ask(ipp_t *request, const QByteArray &resource) { return Exchange(request, resource); }

// A job's request with its document.
Answer SendJob(ipp_t *request, const QByteArray &resource, const QString &file)
{
    QFile document(file);
    if (!document.open(QIODevice::ReadOnly)) {
        ippDelete(request);
        Fail(kCannotDrawPage);
    }
    return Exchange(request, resource, &document);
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

DriverFacts ReadDriverBytes(const QByteArray &ppd);

// What a queue's PPD says, as the spooler last gave it, kept for the run
// with the date the spooler gave with it. The PPD itself is not kept: it
// may be large.
struct KeptPpd {
    QByteArray lastModified;
    DriverFacts facts;
};

std::map<QString, KeptPpd> g_keptPpds;

// What the queue's PPD says, from one request: a kept one is revalidated (the spooler
// answers "not modified" to a request conditional on its date), any other
// is read whole into memory, within the time of one exchange. None when
// the spooler has none for the queue; throws that the spooler does not
// answer when the PPD does not come whole in time, so that a print never
// goes out without the driver's choices it needs.
const KeptPpd *FetchPpd(const QString &queue)
{
    ++g_requests;
    Wait wait;
    http_t *http = Connect(wait);
    if (!http)
        Fail(kSpoolerUnavailable);
    const QByteArray resource = QueueResource(queue) + ".ppd";
    const auto kept = g_keptPpds.find(queue);
    http_status_t status = HTTP_STATUS_ERROR;
    for (int attempt = 0; attempt < 3; ++attempt) {
        httpClearFields(http);
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, httpGetAuthString(http));
        if (kept != g_keptPpds.end() && !kept->second.lastModified.isEmpty())
            httpSetField(http, HTTP_FIELD_IF_MODIFIED_SINCE, kept->second.lastModified.constData());
        if (httpGet(http, resource.constData()) != 0)
            break;
        do
            status = httpUpdate(http);
        while (status == HTTP_STATUS_CONTINUE);
        if (status != HTTP_STATUS_UNAUTHORIZED)
            break;
        httpFlush(http);
        if (cupsDoAuthentication(http, "GET", resource.constData()) != 0 ||
            wait.deadline.hasExpired() || httpReconnect2(http, kSpoolerAnswerMs, nullptr) != 0)
            break;
    }
    const KeptPpd *found = nullptr;
    QByteArray bytes;
    switch (status) {
    case HTTP_STATUS_OK:
        if (ReadBody(http, wait, bytes)) {
            KeptPpd fresh{QByteArray(httpGetField(http, HTTP_FIELD_LAST_MODIFIED)),
                          ReadDriverBytes(bytes)};
            found = &(g_keptPpds[queue] = std::move(fresh));
        }
        break;
    case HTTP_STATUS_NOT_MODIFIED:
        httpFlush(http);
        if (kept != g_keptPpds.end())
            found = &kept->second;
        break;
    case HTTP_STATUS_NOT_FOUND:
        httpFlush(http);
        if (kept != g_keptPpds.end())
            g_keptPpds.erase(kept);
        httpClose(http);
        return nullptr;
    default:
        break;
    }
    httpClose(http);
    if (!found)
        Fail(kSpoolerUnavailable);
    return found;
}

// The driver a PPD describes, read by libcups from memory: a temporary
// folder that is full or missing cannot cut it short.
DriverFacts ReadDriverBytes(const QByteArray &ppd)
{
    const int fd = memfd_create("galbures-ppd", MFD_CLOEXEC);
    if (fd < 0)
        Fail(kCannotDrawPage);
    qsizetype written = 0;
    while (written < ppd.size()) {
        const ssize_t wrote =
            ::write(fd, ppd.constData() + written, static_cast<std::size_t>(ppd.size() - written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            ::close(fd);
            Fail(kCannotDrawPage);
        }
        written += wrote;
    }
    const DriverFacts facts = ReadDriverFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return facts;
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
    const KeptPpd *ppd = FetchPpd(queue);
    return ppd ? ppd->facts : DriverFacts();
}

void ForgetDriverFiles() { g_keptPpds.clear(); }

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
