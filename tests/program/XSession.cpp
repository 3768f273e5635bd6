/*
 * Runs a private Xvfb server with at most one program on it, and drives that program from outside.
 * The constructor blocks until the server has told its display number, which every later step
 * needs. Searching, focusing and typing are separate xdotool runs, while titles, visibility and
 * close requests each use a short Xlib connection of their own. A window id comes from
 * waitForWindow and is handed to the other calls. On destruction the program goes first, then the
 * server it draws on.
 */
#include "XSession.h"

#include "RunTool.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace galbures::test {

namespace {

// Applied twice, to the start of the process and then to the wait for its display number, so
// construction can take about 40 seconds before it gives up.
constexpr int kServerStartMs = 20000;
constexpr int kToolMs = 10000;
constexpr unsigned long kPollMs = 100;

std::string Text(const QString &s) { return s.toStdString(); }

} // namespace

// A throw from here skips ~XSession, but m_server is already built and its own destructor kills a
// server that still runs.
XSession::XSession()
{
    // -displayfd: the server takes the first free display and writes its
    // number on that descriptor once it accepts clients.
    m_server.setProgram(QStringLiteral(GALBURES_XVFB));
    // Descriptor 1 is the server's standard output, which the loop below reads.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24")});
    // Kept apart so that the server's warnings cannot mix with the display number, and stay
    // available for the failure message.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(kServerStartMs))
        throw std::runtime_error("Xvfb did not start: " + Text(m_server.errorString()));

    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    // The number may arrive in pieces, so only a newline completes it: "1" followed by "2\n" is
    // display :12, not :1.
    while (!out.contains('\n')) {
        if (m_server.state() != QProcess::Running || waited.elapsed() > kServerStartMs)
            throw std::runtime_error("Xvfb gave no display: " +
                                     m_server.readAllStandardError().toStdString());
        m_server.waitForReadyRead(int(kPollMs));
        out += m_server.readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(out.left(out.indexOf('\n')).trimmed());
}

XSession::~XSession()
{
    // There is no program if startProgram was never called.
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(kToolMs);
    }
    // A polite end first, which lets the server remove its lock file and socket; it is killed only
    // if it has not ended within kToolMs.
    m_server.terminate();
    if (!m_server.waitForFinished(kToolMs)) {
        m_server.kill();
        m_server.waitForFinished(kToolMs);
    }
}

void XSession::startProgram(const QString &program, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // The environment is a copy, so the test process keeps its own platform setting, which the
    // child would otherwise inherit.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without this, a toolkit could still find the desktop session of the person running the
    // tests.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A program from an earlier call is destroyed here, and QProcess kills it if it still runs.
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    // programOutput() thus returns standard output and standard error together.
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(program, {});
    if (!m_program->waitForStarted(kToolMs))
        throw std::runtime_error(Text(program) +
                                 " did not start: " + Text(m_program->errorString()));
}

// A caller that passes no `ok` accepts failure. The search in waitForWindow does so because
// xdotool also fails when nothing matches yet.
QString XSession::xdotool(const QStringList &arguments, bool *ok)
{
    ToolOptions options;
    options.timeoutMs = kToolMs;
    options.environment.insert(QStringLiteral("DISPLAY"), m_display);
    const ToolRun run = TryTool(QStringLiteral(GALBURES_XDOTOOL), arguments, options);
    if (ok)
        *ok = run.ok();
    return QString::fromUtf8(run.out);
}

std::optional<XWindow> XSession::waitForWindow(const QString &title,
                                               std::chrono::milliseconds limit)
{
    // xdotool takes the name as a regular expression. Without the anchors, "Galbures" would also
    // find "Galbures - Aperçu avant impression".
    const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
    QElapsedTimer waited;
    waited.start();
    do {
        const QStringList found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), pattern})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Ids come one per line in decimal; when several windows match, the first is taken.
        if (!found.isEmpty())
            return found.front().toULong();
        if (m_program && m_program->state() == QProcess::NotRunning)
            return std::nullopt;
        QThread::msleep(kPollMs);
    } while (waited.elapsed() < limit.count());
    return std::nullopt;
}

QStringList XSession::visibleWindowTitles()
{
    QStringList titles;
    // The pattern needs at least one character, so windows without a title are left out.
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral(".")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        titles << xdotool({QStringLiteral("getwindowname"), id}).trimmed();
    return titles;
}

namespace {

// One connection to the display for the length of a query.
class Connection {
public:
    explicit Connection(const QString &display)
        : m_x(XOpenDisplay(display.toLatin1().constData()))
    {
        // Throwing from the constructor means the destructor does not run, so XCloseDisplay never
        // gets a null display.
        if (!m_x)
            throw std::runtime_error("cannot open display " + Text(display));
    }
    ~Connection() { XCloseDisplay(m_x); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    operator Display *() const { return m_x; }

private:
    Display *m_x;
};

// A property that is absent or of another type gives an empty string.
QString TextProperty(Display *x, XWindow window, const char *name, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // The length counts units of 32 bits, so at most 4096 x 4 = 16384 bytes are read.
    const int status = XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 4096, False,
                                          type, &actualType, &format, &count, &remaining, &data);
    QString text;
    // Format 8 means the data are bytes, so count is a length in bytes. XA_STRING is Latin-1 by
    // definition; the other type asked for here is UTF-8.
    if (status == Success && data && format == 8)
        text = type == XA_STRING ? QString::fromLatin1(reinterpret_cast<char *>(data), int(count))
                                 : QString::fromUtf8(reinterpret_cast<char *>(data), int(count));
    if (data)
        XFree(data);
    return text;
}

} // namespace

// The window must still exist: no error handler is installed here, unlike in isViewable.
XSession::Titles XSession::titlesOf(XWindow window)
{
    const Connection x(m_display);
    return {TextProperty(x, window, "_NET_WM_NAME", XInternAtom(x, "UTF8_STRING", False)),
            TextProperty(x, window, "WM_NAME", XA_STRING)};
}

namespace {
// An Xlib error handler receives no caller data, so the result has to pass through a global.
bool g_xFailed = false;
int NoteXError(Display *, XErrorEvent *)
{
    g_xFailed = true;
    return 0;
}
} // namespace

bool XSession::isViewable(XWindow window)
{
    const Connection x(m_display);
    // A window that no longer exists is not viewable; Xlib's default
    // handler would end the test process instead.
    g_xFailed = false;
    const auto previous = XSetErrorHandler(NoteXError);
    XWindowAttributes attributes{};
    const Status got = XGetWindowAttributes(x, window, &attributes);
    // Brings in any error still on its way while NoteXError is installed. The handler belongs to
    // the whole process, so the previous one is put back afterwards.
    XSync(x, False);
    XSetErrorHandler(previous);
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside a hidden one
    // does not count.
    return got && !g_xFailed && attributes.map_state == IsViewable;
}

// No window manager runs on this server to hand out the focus, so it is set directly; --sync waits
// until the change has happened.
void XSession::focus(XWindow window)
{
    bool ok = false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)},
            &ok);
    if (!ok)
        throw std::runtime_error("xdotool could not focus the window");
}

// No window is named, so the keys go to whichever one has the focus: call focus() first.
void XSession::pressKeys(const QStringList &keys)
{
    bool ok = false;
    // A pause between keys, as a typist makes, so that each one is handled
    // before the next arrives.
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} +
                keys,
            &ok);
    if (!ok)
        throw std::runtime_error("xdotool could not type " + Text(keys.join(QLatin1Char(' '))));
}

void XSession::close(XWindow window)
{
    const Connection x(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(x, window, False, NoEventMask, &event);
    // Waits until the server has taken the message, not until the program has acted on it; callers
    // wait for the effect themselves.
    XSync(x, False);
}

bool XSession::waitForProgramEnd(std::chrono::milliseconds limit)
{
    // Also false when no program was started.
    return m_program && m_program->waitForFinished(int(limit.count()));
}

QString XSession::programOutput()
{
    // Reading empties the buffer, so a second call returns only what was written since the first.
    return m_program ? QString::fromUtf8(m_program->readAll()) : QString();
}

} // namespace galbures::test
