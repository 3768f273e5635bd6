#include "XSession.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>

#include <stdexcept>

namespace galbures::test {

namespace {

constexpr int kServerStartMs = 20000;
constexpr int kToolMs = 10000;
constexpr unsigned long kPollMs = 100;

std::string Text(const QString &s) { return s.toStdString(); }

} // namespace

XSession::XSession()
{
    // -displayfd: the server takes the first free display and writes its
    // number on that descriptor once it accepts clients.
    m_server.setProgram(QStringLiteral(GALBURES_XVFB));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24")});
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(kServerStartMs))
        throw std::runtime_error("Xvfb did not start: " + Text(m_server.errorString()));

    QElapsedTimer waited;
    waited.start();
    QByteArray out;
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
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(kToolMs);
    }
    m_server.terminate();
    if (!m_server.waitForFinished(kToolMs)) {
        m_server.kill();
        m_server.waitForFinished(kToolMs);
    }
}

void XSession::startProgram(const QString &program, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(program, {});
    if (!m_program->waitForStarted(kToolMs))
        throw std::runtime_error(Text(program) + " did not start: " +
                                 Text(m_program->errorString()));
}

QString XSession::xdotool(const QStringList &arguments, bool *ok)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(GALBURES_XDOTOOL), arguments);
    const bool finished = tool.waitForFinished(kToolMs);
    if (!finished)
        tool.kill();
    if (ok)
        *ok = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<XWindow> XSession::waitForWindow(const QString &title,
                                               std::chrono::milliseconds limit)
{
    const QString pattern = QLatin1Char('^') + title + QLatin1Char('$');
    QElapsedTimer waited;
    waited.start();
    do {
        const QStringList found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), pattern})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral(".")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        titles << xdotool({QStringLiteral("getwindowname"), id}).trimmed();
    return titles;
}

void XSession::focus(XWindow window)
{
    bool ok = false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)},
            &ok);
    if (!ok)
        throw std::runtime_error("xdotool could not focus the window");
}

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
    Display *x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x)
        throw std::runtime_error("cannot open display " + Text(m_display));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
    XCloseDisplay(x);
}

bool XSession::waitForProgramEnd(std::chrono::milliseconds limit)
{
    return m_program && m_program->waitForFinished(int(limit.count()));
}

QString XSession::programOutput()
{
    return m_program ? QString::fromUtf8(m_program->readAll()) : QString();
}

} // namespace galbures::test
