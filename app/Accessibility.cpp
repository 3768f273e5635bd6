// The program's accessibility factory, and the groups of buttons (a
// window's unit choice) told to assistive tools as one group with a name.

#include "Accessibility.h"

#include "SpinEdit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include <algorithm>
#include <memory>
#include <vector>

namespace galbures {

// ---- Groups of buttons

namespace {

// Removing an ampersand shifts the next character into place i, and the loop then steps past it
// unexamined. So "&Save && close" becomes "Save & close": the first mark goes, and of the pair the
// second stays as text.
QString StripAccelerator(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&'))
            text.remove(i, 1); // "&&" keeps its second ampersand
    return text;
}

// One record ties the buttons to the name, label and accessible interface of their group. Widgets
// are held by QPointer, so one destroyed early reads as null here; code that walks the buttons
// must expect null entries.
struct ButtonGroup {
    QPointer<QWidget> parent;
    QList<QPointer<QAbstractButton>> buttons;
    QString name;
    QPointer<QLabel> label;
    // Zero until GroupInterface first registers an interface. It is kept so that later queries get
    // the same interface back from Qt's cache.
    QAccessible::Id id = 0; // of its interface, once made
};

// Each group is on the heap behind a unique_ptr, so its address stays the same when the vector
// grows or other groups are erased. GroupAccessible keeps a reference to it and the cleanup lambda
// a raw pointer, and both rely on this.
std::vector<std::unique_ptr<ButtonGroup>> &Groups()
{
    static std::vector<std::unique_ptr<ButtonGroup>> groups;
    return groups;
}

// A linear search that compares pointers only, so it takes any QObject and returns null for one in
// no group. The result is owned by Groups() and lasts until the group's parent is destroyed.
ButtonGroup *GroupOfButton(const QObject *button)
{
    for (const auto &group : Groups())
        for (const QPointer<QAbstractButton> &member : group->buttons)
            if (member == button)
                return group.get();
    return nullptr;
}

ButtonGroup *GroupOfParent(const QObject *parent)
{
    for (const auto &group : Groups())
        if (group->parent == parent)
            return group.get();
    return nullptr;
}

// The group itself: no widget of its own, its buttons as children.
class GroupAccessible final : public QAccessibleInterface {
public:
    explicit GroupAccessible(ButtonGroup &group)
        : m_group(group)
    { }

    // The group has no widget whose life could be checked, so it counts as valid as long as the
    // parent of its buttons exists.
    bool isValid() const override { return !m_group.parent.isNull(); }
    // With no QObject behind it, Qt cannot find this interface through an object. GroupInterface
    // therefore registers it by hand and finds it again by its id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const QAccessibleInterface *up = parent();
        return up ? up->window() : nullptr;
    }

    // The match argument is a mask of relation kinds, so it is tested by bit. The label is
    // reported only while its widget is alive and has an interface; otherwise the list is empty.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found;
        if ((match & QAccessible::Label) && m_group.label)
            if (QAccessibleInterface *label = QAccessible::queryAccessibleInterface(m_group.label))
                found.append({label, QAccessible::Label});
        return found;
    }

    QAccessibleInterface *focusChild() const override
    {
        for (const QPointer<QAbstractButton> &button : m_group.buttons)
            if (button && button->hasFocus())
                return QAccessible::queryAccessibleInterface(button);
        return nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Children give their rectangles in screen coordinates, the same as x and y, so no mapping
        // is needed. A point in the gap between two buttons gives null, even though rect() covers
        // it.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *button = child(i); button && button->rect().contains(x, y))
                return button;
        return nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_group.parent);
    }

    QAccessibleInterface *child(int index) const override
    {
        // A destroyed button leaves a null entry in the list, so childCount() does not shrink and
        // the other buttons keep their indexes. Such an index gives a null child, which callers
        // have to check for.
        if (index < 0 || index >= m_group.buttons.size() || !m_group.buttons[index])
            return nullptr;
        return QAccessible::queryAccessibleInterface(m_group.buttons[index]);
    }

    int childCount() const override { return static_cast<int>(m_group.buttons.size()); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compares the widgets behind the interfaces, not the interface pointers. The test for a
        // null entry comes first, since a child without an object would otherwise equal a
        // destroyed button.
        for (int i = 0; i < m_group.buttons.size(); ++i)
            if (child && m_group.buttons[i] && child->object() == m_group.buttons[i])
                return i;
        return -1;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return m_group.name;
        if (t == QAccessible::Description && m_group.label)
            return m_group.label->text();
        return QString();
    }

    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        // Starts as a null rectangle, which leaves a union unchanged, so the result is the
        // smallest rectangle around the buttons. With none left it stays null.
        QRect united;
        for (int i = 0; i < childCount(); ++i)
            if (const QAccessibleInterface *button = child(i))
                united |= button->rect();
        return united;
    }

    QAccessible::Role role() const override { return QAccessible::Grouping; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // The group has no visibility of its own: it is shown as soon as one living button is, and
        // invisible when all are hidden or gone.
        const bool shown =
            std::any_of(m_group.buttons.begin(), m_group.buttons.end(),
                        [](const QPointer<QAbstractButton> &b) { return b && b->isVisible(); });
        state.invisible = !shown;
        return state;
    }

private:
    ButtonGroup &m_group;
};

QAccessibleInterface *GroupInterface(ButtonGroup &group)
{
    // The id may outlive its interface, as Qt can drop one from its cache; the lookup then gives
    // null and a new interface is registered under a new id. Returning the known one keeps
    // pointers equal between calls, which GroupParentAccessible::indexOfChild depends on.
    if (group.id != 0)
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(group.id))
            return known;
    auto *made = new GroupAccessible(group);
    // Registering hands ownership to Qt's cache. Nothing here may delete the object directly; it
    // goes through deleteAccessibleInterface.
    group.id = QAccessible::registerAccessibleInterface(made);
    return made;
}

// A button of a group: what Qt's own button shows, with the group as its
// parent.
class GroupedButtonAccessible final : public QAccessibleWidget {
public:
    explicit GroupedButtonAccessible(QAbstractButton *button)
        : QAccessibleWidget(button, qobject_cast<QRadioButton *>(button) ? QAccessible::RadioButton
                                    : qobject_cast<QCheckBox *>(button)  ? QAccessible::CheckBox
                                                                         : QAccessible::Button)
    {
        // Lets QAccessibleWidget report the button as the controller of objects connected to this
        // signal.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    // Looks the group up at each call and keeps no pointer to it, so once the group is forgotten
    // the button falls back to its widget parent.
    QAccessibleInterface *parent() const override
    {
        ButtonGroup *group = GroupOfButton(object());
        return group ? GroupInterface(*group) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the widget wins. Otherwise the caption is used without its
        // accelerator mark, so "&cm" is given as "cm".
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return StripAccelerator(button()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        return state;
    }

    // A checkable button offers toggle and another offers press, in front of the actions of the
    // base class. A disabled one offers neither.
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (!button()->isEnabled())
            return;
        // Both names lead to click(), whichever of them actionNames() listed. Going through
        // click() and not setChecked() sends the clicked signal, so the program reacts as it does
        // to the mouse.
        if (actionName == toggleAction() || actionName == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// A window of its own (not a dialog, a menu or a tool tip) is a frame,
// named by its title.
bool IsFrame(const QWidget *widget)
{
    // windowType() is the whole type field, not one flag, so popups, tool tips and other kinds
    // that include the Qt::Window bit do not compare equal to it.
    return widget->windowType() == Qt::Window && !qobject_cast<const QDialog *>(widget);
}

QAccessible::Role RoleOfWidget(const QWidget *widget)
{
    if (qobject_cast<const QDialog *>(widget))
        return QAccessible::Dialog;
    return IsFrame(widget) ? QAccessible::Window : QAccessible::Client;
}

// The parent of a group: its own children, the group standing for its
// buttons.
class GroupParentAccessible final : public QAccessibleWidget {
public:
    explicit GroupParentAccessible(QWidget *parent)
        : QAccessibleWidget(parent, RoleOfWidget(parent))
    { }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = children();
        return index >= 0 && index < all.size() ? all[index] : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return static_cast<int>(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    // Built anew at each call from Qt's own list, so that count, child and index agree with the
    // widgets of the moment. With children label, radio, radio, edit the result is label, group,
    // edit: the first radio puts the group in, the second finds groupPlaced set and is left out.
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> all;
        ButtonGroup *group = GroupOfParent(object());
        bool groupPlaced = false;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (group && child && GroupOfButton(child->object()) == group) {
                if (!groupPlaced)
                    all.append(GroupInterface(*group));
                groupPlaced = true;
                continue;
            }
            all.append(child);
        }
        return all;
    }
};

// Qt calls this with the object's own class name first and then with those of its base classes,
// until an interface comes back. Null means "not mine" and lets Qt go on to its other factories.
QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Groups are tested before class names because membership does not depend on the class: any
    // button or parent widget can be in one.
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        if (GroupOfButton(button))
            return new GroupedButtonAccessible(button);
    if (GroupOfParent(object))
        return new GroupParentAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1String("QComboBox")) {
        // The box is both sender and context of the connection, so the lambda ends with the box
        // and its captured pointer cannot dangle.
        auto *box = static_cast<QComboBox *>(object);
        // A new current item is told as its text put in: what a screen
        // reader speaks. Telling of the old text's removal too would
        // have it say that a selection was deleted.
        QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString &now) {
            if (now.isEmpty())
                return;
            QAccessibleTextInsertEvent event(box, 0, now);
            QAccessible::updateAccessibility(&event);
        });
        return new ComboBoxAccessible(box);
    }
    // A SpinEdit is also a line edit, but Qt asks for the most derived class name first, so it is
    // matched here before its base class name is tried.
    if (className == QLatin1String("galbures::SpinEdit"))
        return new SpinEditAccessible(static_cast<SpinEdit *>(object));
    // Qt's spin boxes speak for the line edit inside them.
    if (className == QLatin1String("QLineEdit") &&
        object->objectName() != QLatin1String("qt_spinbox_lineedit"))
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

// An interface made before the group was known (Qt makes one for each event
// a widget sends, assistive tool or not) is dropped, so that the next query
// makes the group's own.
void ForgetInterfaceOf(QObject *object)
{
    // The query makes an interface if there is none. As the group is already listed by then, a new
    // one is of the right class and passes the casts below; only an older one of another class is
    // deleted.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(object);
    if (known && !dynamic_cast<GroupedButtonAccessible *>(known) &&
        !dynamic_cast<GroupParentAccessible *>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

} // namespace

void SetAccessibleGroup(const QList<QAbstractButton *> &buttons, const QString &name, QLabel *label)
{
    if (buttons.isEmpty())
        return;
    auto group = std::make_unique<ButtonGroup>();
    // The first button's parent stands for the whole group. The buttons should share it, since the
    // group takes the place only of buttons found among that widget's children.
    group->parent = buttons.front()->parentWidget();
    for (QAbstractButton *button : buttons)
        group->buttons.append(button);
    group->name = name;
    group->label = label;
    // Taken before the move below empties the unique_ptr. The object itself does not move, so the
    // pointer stays good until the lambda erases the group.
    ButtonGroup *kept = group.get();
    Groups().push_back(std::move(group));
    // Forgotten with the window it is in.
    QObject::connect(kept->parent, &QObject::destroyed, kept->parent, [kept] {
        // The interface goes before the group, because it holds a reference into it.
        if (kept->id != 0)
            QAccessible::deleteAccessibleInterface(kept->id);
        auto &groups = Groups();
        groups.erase(std::remove_if(groups.begin(), groups.end(),
                                    [kept](const auto &g) { return g.get() == kept; }),
                     groups.end());
    });
    // Must come after the group is in Groups(): the queries made here run Factory, which
    // recognises the parent and the buttons only by looking there.
    ForgetInterfaceOf(kept->parent);
    for (QAbstractButton *button : buttons)
        ForgetInterfaceOf(button);
}

void InstallAccessibility()
{
    static bool installed = false;
    // A second call does nothing, so the factory is not put in Qt's list twice.
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace galbures
