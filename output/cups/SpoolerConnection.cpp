// The connection to the spooler: its deadline, the waits that keep the
// windows live, the answer's body read whole; and the requests counted.

#include "SpoolerExchange.h"

#include "CupsQueue.h"

#include <QCoreApplication>

#include <algorithm>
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

} // namespace spooler

std::uint64_t SpoolerRequestCount() { return g_requests; }

std::chrono::milliseconds SetJobAnswerWait(std::chrono::milliseconds wait)
{
    return std::exchange(g_jobAnswerWait, wait);
}

} // namespace galbures
