#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// A private X server (Xvfb) on a free display, and the program run on it as
// a user would: its windows found by title, keys typed with xdotool, closed
// as a window manager's close button does.
namespace galbures::test {

using XWindow = unsigned long;

class XSession {
public:
    // Starts Xvfb; throws std::runtime_error when it does not come up.
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    QString display() const { return m_display; }

    // Starts `program` on this display with the real X platform plugin
    // (not the offscreen one of the test process).
    void startProgram(const QString &program,
                      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    QProcess &program() { return *m_program; }

    // The viewable top-level window whose title is exactly `title`, waited
    // for up to `limit`; none when it did not appear.
    std::optional<XWindow> waitForWindow(const QString &title, std::chrono::milliseconds limit);
    // The window's title as an EWMH window manager shows it
    // (_NET_WM_NAME, UTF-8) and as an older one does (WM_NAME).
    struct Titles {
        QString ewmh;
        QString icccm;
    };
    Titles titlesOf(XWindow window);
    bool isViewable(XWindow window);
    // Titles of every viewable window, for failure messages.
    QStringList visibleWindowTitles();

    // Gives the window the keyboard focus, then types the keys (xdotool
    // key names: "Tab", "space"...) one after the other.
    void focus(XWindow window);
    void pressKeys(const QStringList &keys);
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager's
    // close button does.
    void close(XWindow window);

    // Waits for the program to end; false if it is still running.
    bool waitForProgramEnd(std::chrono::milliseconds limit);
    // The program's standard error so far, for failure messages.
    QString programOutput();

private:
    QString xdotool(const QStringList &arguments, bool *ok = nullptr);

    QProcess m_server;
    QString m_display;
    std::unique_ptr<QProcess> m_program;
};

} // namespace galbures::test
