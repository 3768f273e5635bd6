// One IPP request and its answer, with a job's document when it has one,
// and readers of the answer's attributes.

#include "SpoolerExchange.h"

#include "PrinterFailure.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace galbures::spooler {

namespace {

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
    const QDeadlineTimer whole(JobAnswerWait());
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
    CountRequest();
    Answer answer;
    const QuitWatch quit;
    Wait wait;
    wait.quit = &quit;
    // A job's document goes on a connection of its own.
    const bool shared = document == nullptr;
    http_t *http = Connect(wait, shared);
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
                wait.deadline.setRemainingTime(JobAnswerWait());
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
    Release(http, shared, response != nullptr);
    ippDelete(request);
    ReadAnswer(response, status, answer);
    if (!response && wait.documentOut && status == HTTP_STATUS_ERROR) {
        answer.outcome = Outcome::Unanswered;
        answer.leftToSpooler = wait.leftToSpooler;
        answer.waitRanOut = !wait.leftToSpooler && wait.deadline.hasExpired();
    }
    return answer;
}

} // namespace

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

QString Text(ipp_t *response, const char *name, int index)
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

int Integer(ipp_t *collection, const char *name, int otherwise)
{
    ipp_attribute_t *attribute = ippFindAttribute(collection, name, IPP_TAG_ZERO);
    if (!attribute)
        return otherwise;
    const ipp_tag_t tag = ippGetValueTag(attribute);
    return tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM ? ippGetInteger(attribute, 0) : otherwise;
}

} // namespace galbures::spooler
