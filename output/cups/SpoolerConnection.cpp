// The connection to the spooler: its deadline, the waits that keep the
// windows live, the answer's body read whole; and the requests counted.

#include "SpoolerExchange.h"

#include "CupsQueue.h"

#include <QCoreApplication>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace galbures {

using namespace spooler;

namespace {

// How long a job's answer may take once its document has gone out: a loaded
// spooler may take long to queue it, and giving up then leaves a job that
// may print. Tests shorten it (SetJobAnswerWait).
constexpr std::chrono::milliseconds kJobAnswerWait(60000);

std::uint64_t g_requests = 0;
std::chrono::milliseconds g_jobAnswerWait = kJobAnswerWait;
// Jobs being submitted: while there is one, the waits on the spooler let
// the windows take input (InputDuringWaits).
int g_inputDuringWaits = 0;

// How long a connection an exchange left open may serve the next one: long
// enough for the requests of one command, not for the next command's.
constexpr int kKeptConnectionMs = 1000;

// The connection the last exchange left open, and the spooler it goes to.
struct KeptConnection {
    http_t *http = nullptr;
    QDeadlineTimer fresh;
    QByteArray server;
    int port = 0;
    http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
};
KeptConnection g_kept;

// Whether the spooler has kept its end of an idle connection open: it has
// neither closed it nor sent anything unasked.
bool StillOpen(http_t *http)
{
    char byte = 0;
    const ssize_t got = ::recv(httpGetFd(http), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The application's pending events, processed while the spooler is waited on.
void ProcessPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(
            g_inputDuringWaits > 0 ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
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

} // namespace

namespace spooler {

void CountRequest() { ++g_requests; }

std::chrono::milliseconds JobAnswerWait() { return g_jobAnswerWait; }

InputDuringWaits::InputDuringWaits() { ++g_inputDuringWaits; }

InputDuringWaits::~InputDuringWaits() { --g_inputDuringWaits; }

QuitWatch::QuitWatch()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

QuitWatch::~QuitWatch()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool QuitWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_asked = true;
    return false;
}

// A connection to the spooler, bound to `wait`; none when it cannot
// connect in the time left. libcups' default connection waits minutes on a
// spooler that takes connections but does not answer, and once it cannot
// connect, it reports every queue as missing. The connection the last
// exchange left, when it is recent, to the same spooler and still open,
// serves again when `shared`: the requests of one command share one.
http_t *Connect(Wait &wait, bool shared)
{
    const int left =
        static_cast<int>(std::min<qint64>(wait.deadline.remainingTime(), kSpoolerAnswerMs));
    if (left <= 0)
        return nullptr;
    const QByteArray server = cupsServer();
    const int port = ippPort();
    const http_encryption_t encryption = cupsEncryption();
    http_t *http = shared ? std::exchange(g_kept.http, nullptr) : nullptr;
    if (http && !(!g_kept.fresh.hasExpired() && g_kept.server == server && g_kept.port == port &&
                  g_kept.encryption == encryption && StillOpen(http))) {
        httpClose(http);
        http = nullptr;
    }
    if (!http) {
        http = httpConnect2(server.constData(), port, nullptr, AF_UNSPEC, encryption, 1, left,
                            nullptr);
        if (shared) {
            g_kept.server = server;
            g_kept.port = port;
            g_kept.encryption = encryption;
        }
    }
    if (http)
        httpSetTimeout(http, kLiveWindowPollMs / 1000.0, KeepWaiting, &wait);
    return http;
}

void Release(http_t *http, bool shared, bool reusable)
{
    if (!http)
        return;
    const char *connection = httpGetField(http, HTTP_FIELD_CONNECTION);
    // An exchange that failed leaves no connection to trust: the spooler
    // may be gone, or a job's connection closed under its answer.
    if (!reusable && g_kept.http)
        httpClose(std::exchange(g_kept.http, nullptr));
    if (!shared || !reusable || httpGetState(http) != HTTP_STATE_WAITING ||
        (connection && !qstricmp(connection, "close"))) {
        httpClose(http);
        return;
    }
    httpSetTimeout(http, kLiveWindowPollMs / 1000.0, nullptr, nullptr);
    if (g_kept.http)
        httpClose(g_kept.http);
    g_kept.http = http;
    g_kept.fresh.setRemainingTime(kKeptConnectionMs);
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

} // namespace spooler

std::uint64_t SpoolerRequestCount() { return g_requests; }

std::chrono::milliseconds SetJobAnswerWait(std::chrono::milliseconds wait)
{
    return std::exchange(g_jobAnswerWait, wait);
}

} // namespace galbures
