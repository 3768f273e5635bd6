#include "Announcement.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <deque>

namespace galbures {

namespace {

// Announcements kept for the tools that are still reading one; older ones
// are dropped.
constexpr std::size_t kKept = 4;

// One announcement: its text as its name, no place on the screen, the
// window it speaks for as its parent, no children. Orca speaks a
// notification when it starts showing.
class AnnouncementAccessible final : public QAccessibleInterface {
public:
    AnnouncementAccessible(QWidget *window, const QString &text)
        : m_window(window)
        , m_text(text)
    { }

    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const QAccessibleInterface *up = parent();
        return up ? up->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        if (m_window)
            return QAccessible::queryAccessibleInterface(m_window);
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_text : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return QAccessible::State(); }

private:
    QPointer<QWidget> m_window;
    QString m_text;
};

std::deque<QAccessible::Id> &Kept()
{
    static std::deque<QAccessible::Id> kept;
    return kept;
}

void Show(QWidget *window, const QString &text)
{
    if (!QAccessible::isActive())
        return;
    // A new object for each text: a tool that keeps the names it has read
    // never reads an old one.
    auto *made = new AnnouncementAccessible(window, text);
    std::deque<QAccessible::Id> &kept = Kept();
    kept.push_back(QAccessible::registerAccessibleInterface(made));
    QAccessibleEvent shown(made, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    while (kept.size() > kKept) {
        QAccessible::deleteAccessibleInterface(kept.front());
        kept.pop_front();
    }
}

} // namespace

void Announce(QWidget *from, const QString &text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    QPointer<QWidget> window = from ? from->window() : nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [window, text] { Show(window, text); }, Qt::QueuedConnection);
}

} // namespace galbures
