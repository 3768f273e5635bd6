#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace galbures::test {

// Asks a window to repaint itself at every tick of a timer and counts the
// ticks and the paints it gets meanwhile: a window whose events wait for
// the spooler gets neither.
class RepaintWatch final : public QObject {
public:
    RepaintWatch(QWidget &window, std::chrono::milliseconds every)
        : m_window(window)
    {
        window.installEventFilter(this);
        m_timer.setInterval(every);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_ticks;
            m_window.update();
        });
        m_timer.start();
    }
    ~RepaintWatch() override { m_window.removeEventFilter(this); }
    RepaintWatch(const RepaintWatch &) = delete;
    RepaintWatch &operator=(const RepaintWatch &) = delete;

    // Counting ends here.
    void stop() { m_timer.stop(); }
    int ticks() const { return m_ticks; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_timer.isActive())
            ++m_paints;
        return false;
    }

private:
    QWidget &m_window;
    QTimer m_timer;
    int m_ticks = 0;
    int m_paints = 0;
};

} // namespace galbures::test
