#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <cups/cups.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QueueFacts.h"

// What the parts of the CUPS queue share: the connection to the spooler and
// its deadlines, one IPP request and its answer, and readers of the answer's
// attributes. Private to output/cups.
namespace galbures::spooler {

// How long the spooler may take to connect or answer before it counts as gone.
inline constexpr int kSpoolerAnswerMs = 3000;
// While a job is handed over, the application's pending events are
// processed at least this often (milliseconds), so its windows stay live.
inline constexpr int kLiveWindowPollMs = 50;

// Counts one request sent to the spooler (SpoolerRequestCount).
void CountRequest();

// How long a job's answer is waited for once its document has gone out.
std::chrono::milliseconds JobAnswerWait();

// While one lives, a job is being submitted: the spooler's waits let the
// windows take the user's input too, so that a command started from them
// finds the job in progress (Printer). Otherwise the windows are only kept
// painted.
class InputDuringWaits {
public:
    InputDuringWaits();
    ~InputDuringWaits();
    InputDuringWaits(const InputDuringWaits &) = delete;
    InputDuringWaits &operator=(const InputDuringWaits &) = delete;
};

// Notes that the application is asked to quit (its last window closed,
// for one) while it lives.
class QuitWatch final : public QObject {
public:
    QuitWatch();
    ~QuitWatch() override;
    bool asked() const { return m_asked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_asked = false;
};

// The time one exchange with the spooler has, whole: connecting, the
// request, and the answer read to its end. libcups checks it whenever it
// has waited kLiveWindowPollMs on the spooler, and the application's
// pending events are processed meanwhile, so its windows stay painted;
// input reaches them only while a job is handed over (InputDuringWaits).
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

// A connection to the spooler, bound to `wait`; none when it cannot
// connect in the time left. When `shared`, a recent one left open by
// Release may serve; else it is a connection of its own, as a job's
// document and a PPD have: their answers are long, and a job's settles what
// became of it.
http_t *Connect(Wait &wait, bool shared);

// Done with a connection from Connect: a shared one is kept open for the
// next exchange when `reusable` (its answer read to its end) and the
// spooler keeps it open; any other is closed, and when not `reusable`,
// the one kept too.
void Release(http_t *http, bool shared, bool reusable);

// Reads the body of the answer whose status line has come, whole, into
// memory; false when it does not come whole in the time of `wait`.
bool ReadBody(http_t *http, const Wait &wait, QByteArray &body);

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

// A request with no document, on a connection of its own; takes `request`.
Answer Ask(ipp_t *request, const QByteArray &resource);

// A job's request with its document, the file at `file`; takes `request`.
Answer SendJob(ipp_t *request, const QByteArray &resource, const QString &file);

bool Succeeded(const Answer &answer);

// The queue's path, its name percent-encoded as in its printer-uri.
QByteArray QueueResource(const QString &queue);

// A request about one queue, with the operation attributes every request carries.
ipp_t *QueueRequest(ipp_op_t operation, const QString &queue);

void RequestAttributes(ipp_t *request, const char *const *names, int count);

// An attribute's values, by its name; empty or `otherwise` when it has none.
QString Text(ipp_t *response, const char *name, int index = 0);
std::vector<QString> Texts(ipp_t *response, const char *name);
int Integer(ipp_t *collection, const char *name, int otherwise = 0);

// The facts from one request; none when the spooler has no such queue (or
// no default one). Throws when it does not answer.
std::optional<QueueFacts> AskFacts(ipp_op_t operation, const QString &queue);

} // namespace galbures::spooler
