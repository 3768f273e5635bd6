// A queue's PPD fetched from the spooler, and its driver's facts kept for the run.

#include "CupsQueue.h"

#include "PrinterFailure.h"
#include "SpoolerExchange.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

namespace galbures {

using namespace spooler;

namespace {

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
    CountRequest();
    Wait wait;
    http_t *http = Connect(wait, false);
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
    Release(http, false, found != nullptr);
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

DriverFacts ReadDriverFacts(const QString &queue)
{
    const KeptPpd *ppd = FetchPpd(queue);
    return ppd ? ppd->facts : DriverFacts();
}

void ForgetDriverFiles() { g_keptPpds.clear(); }

} // namespace galbures
