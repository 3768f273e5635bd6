// The line edits' text interface is this file's own, not Qt's: in Qt 6.4.2
// its search for a word or sentence at an offset can loop without end.

#include "Accessibility.h"

#include "SpinEdit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <vector>

namespace galbures {

namespace {

// Offsets that start or end an item of the kind, in increasing order, 0 and
// the text's length always among them. Each step of the finder moves
// strictly forward, so this ends after at most text.size() steps.
std::vector<int> ItemBoundaries(const QString &text, QAccessible::TextBoundaryType boundary)
{
    const int length = static_cast<int>(text.size());
    std::vector<int> found{0};
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        // A line ends after its line feed.
        for (int i = 0; i < length; ++i)
            if (text[i] == QChar::LineFeed && i + 1 < length)
                found.push_back(i + 1);
    } else if (boundary != QAccessible::NoBoundary && length > 0) {
        const QTextBoundaryFinder::BoundaryType type =
            boundary == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
            : boundary == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                        : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(type, text);
        constexpr auto kItemEdge =
            QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
             at = finder.toNextBoundary())
            if (finder.boundaryReasons() & kItemEdge)
                found.push_back(static_cast<int>(at));
    }
    if (length > 0)
        found.push_back(length);
    return found;
}

// Assistive tools count offsets in characters (code points); a QString
// counts UTF-16 units, two for a character outside the Basic Multilingual
// Plane (an emoji). An offset past the end stays as far past it.
int UnitsOf(const QString &text, int characters)
{
    if (characters <= 0)
        return characters;
    int units = 0;
    int counted = 0;
    const int length = static_cast<int>(text.size());
    for (; counted < characters && units < length; ++counted)
        units +=
            text[units].isHighSurrogate() && units + 1 < length && text[units + 1].isLowSurrogate()
                ? 2
                : 1;
    return units + (characters - counted);
}

int CharactersOf(const QString &text, int units)
{
    if (units <= 0)
        return units;
    const int length = static_cast<int>(text.size());
    const int within = std::min(units, length);
    int characters = 0;
    for (int i = 0; i < within; ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++characters;
    return characters + (units - within);
}

int CharacterCount(const QString &text)
{
    return CharactersOf(text, static_cast<int>(text.size()));
}

QString CharactersIn(const QString &text, int startOffset, int endOffset)
{
    if (startOffset < 0 || startOffset > endOffset)
        return QString();
    const int start = UnitsOf(text, startOffset);
    return text.mid(start, UnitsOf(text, endOffset) - start);
}

// The one run of attributes of a text of `count` characters: all of it,
// from any offset in it; nothing at its end or outside it.
void WholeRun(int count, int offset, int *startOffset, int *endOffset)
{
    if (offset >= 0 && offset < count) {
        *startOffset = 0;
        *endOffset = count;
    } else {
        *startOffset = *endOffset = std::clamp(offset, 0, count);
    }
}

QString StripAccelerator(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&'))
            text.remove(i, 1); // "&&" keeps its second ampersand
    return text;
}

} // namespace

TextPiece TextPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                      TextPlace place)
{
    const int length = static_cast<int>(text.size());
    if (offset == -1)
        offset = length;
    if (offset < 0 || offset > length)
        return {};
    if (boundary == QAccessible::NoBoundary) {
        if (place == TextPlace::At)
            return {text, 0, length};
        return place == TextPlace::Before ? TextPiece{QString(), 0, 0}
                                          : TextPiece{QString(), length, length};
    }

    // Items are [edges[i], edges[i + 1]); `at` is the item the offset is
    // in, or the count of items at the end of the text.
    const std::vector<int> edges = ItemBoundaries(text, boundary);
    const int items = static_cast<int>(edges.size()) - 1;
    int at =
        static_cast<int>(std::upper_bound(edges.begin(), edges.end(), offset) - edges.begin()) - 1;
    if (offset == length)
        at = items;

    int wanted = at;
    if (place == TextPlace::Before)
        wanted = at - 1;
    else if (place == TextPlace::After)
        wanted = at + 1;
    else if (at == items && boundary != QAccessible::CharBoundary)
        wanted = items - 1; // a caret after the text is in its last word, sentence or line

    if (wanted < 0)
        return {QString(), 0, 0};
    if (wanted >= items)
        return {QString(), length, length};
    const int start = edges[static_cast<std::size_t>(wanted)];
    const int end = edges[static_cast<std::size_t>(wanted) + 1];
    return {text.mid(start, end - start), start, end};
}

TextPiece CharacterPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                           TextPlace place)
{
    TextPiece piece = TextPieceOf(text, offset == -1 ? -1 : UnitsOf(text, offset), boundary, place);
    if (piece.start >= 0) {
        piece.start = CharactersOf(text, piece.start);
        piece.end = CharactersOf(text, piece.end);
    }
    return piece;
}

// ---- Line edits

LineEditAccessible::LineEditAccessible(QLineEdit *edit, QAccessible::Role role)
    : QAccessibleWidget(edit, role)
{
    addControllingSignal(QStringLiteral("textChanged(QString)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
}

QLineEdit *LineEditAccessible::lineEdit() const { return static_cast<QLineEdit *>(widget()); }

QString LineEditAccessible::text(QAccessible::Text t) const
{
    QString found;
    if (t == QAccessible::Value) {
        if (lineEdit()->echoMode() == QLineEdit::Normal)
            found = lineEdit()->text();
        else if (lineEdit()->echoMode() != QLineEdit::NoEcho)
            found = QString(lineEdit()->text().size(), QLatin1Char('*'));
    }
    if (found.isEmpty())
        found = QAccessibleWidget::text(t);
    if (found.isEmpty() && t == QAccessible::Description)
        found = lineEdit()->placeholderText();
    return found;
}

void LineEditAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    edit(0, CharacterCount(lineEdit()->text()), text);
}

QAccessible::State LineEditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.readOnly = lineEdit()->isReadOnly();
    state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

// The text has no attributes of its own: one run covers all of it, so that
// a tool that reads the text run by run reads all of it.
QString LineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    WholeRun(characterCount(), offset, startOffset, endOffset);
    return QString();
}

int LineEditAccessible::cursorPosition() const
{
    return CharactersOf(lineEdit()->text(), lineEdit()->cursorPosition());
}

// From the caret's rectangle, which the line edit gives, and the advance of
// the text between the caret and the offset.
QRect LineEditAccessible::characterRect(int offset) const
{
    const QString shown = lineEdit()->displayText();
    const int at = UnitsOf(shown, offset);
    if (offset < 0 || at >= shown.size())
        return QRect();
    const int length = UnitsOf(shown, offset + 1) - at;
    const QFontMetrics metrics(lineEdit()->font());
    const QRect caret = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int caretAt = lineEdit()->cursorPosition();
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(at)) -
                  metrics.horizontalAdvance(shown.left(caretAt));
    QRect r(x, caret.y(), metrics.horizontalAdvance(shown.mid(at, length)), metrics.height());
    r.moveTo(lineEdit()->mapToGlobal(r.topLeft()));
    return r;
}

int LineEditAccessible::selectionCount() const { return lineEdit()->hasSelectedText() ? 1 : 0; }

int LineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    return CharactersOf(lineEdit()->text(),
                        lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point)));
}

void LineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = CharactersOf(lineEdit()->text(), lineEdit()->selectionStart());
    *endOffset = CharactersOf(lineEdit()->text(), lineEdit()->selectionEnd());
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    if (startOffset > endOffset || lineEdit()->echoMode() != QLineEdit::Normal)
        return QString();
    return CharactersIn(lineEdit()->text(), startOffset, endOffset);
}

QString LineEditAccessible::pieceOf(int offset, QAccessible::TextBoundaryType boundaryType,
                                    TextPlace place, int *startOffset, int *endOffset) const
{
    TextPiece piece;
    if (lineEdit()->echoMode() == QLineEdit::Normal) {
        if (offset == -2)
            offset = cursorPosition();
        piece = CharacterPieceOf(lineEdit()->text(), offset, boundaryType, place);
    }
    *startOffset = piece.start;
    *endOffset = piece.end;
    return piece.text;
}

QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::Before, startOffset, endOffset);
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::After, startOffset, endOffset);
}

QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::At, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void LineEditAccessible::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(UnitsOf(lineEdit()->text(), position));
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int start = UnitsOf(lineEdit()->text(), startOffset);
    lineEdit()->setSelection(start, UnitsOf(lineEdit()->text(), endOffset) - start);
}

int LineEditAccessible::characterCount() const { return CharacterCount(lineEdit()->text()); }

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    setCursorPosition(endIndex);
    setCursorPosition(startIndex);
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    edit(startOffset, endOffset, QString());
}

void LineEditAccessible::insertText(int offset, const QString &text) { edit(offset, offset, text); }

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    edit(startOffset, endOffset, text);
}

// As the user's own editing: nothing in a read-only or disabled line, and
// the text the line edit's validator and length limit refuse is undone as
// it is when typed. The caret ends after what was put in.
void LineEditAccessible::edit(int startOffset, int endOffset, const QString &text)
{
    QLineEdit &line = *lineEdit();
    if (line.isReadOnly() || !line.isEnabled())
        return;
    const int count = CharacterCount(line.text());
    if (startOffset < 0 || startOffset > endOffset || endOffset > count)
        return;
    const int start = UnitsOf(line.text(), startOffset);
    const int end = UnitsOf(line.text(), endOffset);
    line.setSelection(start, end - start);
    if (!text.isEmpty())
        line.insert(text);
    else if (start != end)
        line.del();
}

// ---- Drop-down lists

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{ }

QComboBox *ComboBoxAccessible::comboBox() const { return static_cast<QComboBox *>(widget()); }

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    if (index == 1 && comboBox()->isEditable())
        return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::childCount() const { return comboBox()->isEditable() ? 2 : 1; }

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == comboBox()->view())
        return 0;
    if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface *ComboBoxAccessible::childAt(int x, int y) const
{
    if (comboBox()->isEditable() && comboBox()->lineEdit()->rect().contains(x, y))
        return child(1);
    return nullptr;
}

QAccessibleInterface *ComboBoxAccessible::focusChild() const
{
    return comboBox()->isEditable() ? child(1) : nullptr;
}

// The name is the label's (a buddy, or the group box it is in); the value
// and the text are the current item.
QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return comboBox()->currentText();
    QString found = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && found.isEmpty())
        found = comboBox()->currentText();
    return found;
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = comboBox()->view()->isVisible();
    return state;
}

void *ComboBoxAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction()) {
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QString ComboBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    WholeRun(characterCount(), offset, startOffset, endOffset);
    return QString();
}

// The current item is not text the user selected: a tool that reads the
// selected text of a window must not read the lists'.
int ComboBoxAccessible::selectionCount() const { return 0; }

void ComboBoxAccessible::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

QString ComboBoxAccessible::text(int startOffset, int endOffset) const
{
    return CharactersIn(comboBox()->currentText(), startOffset, endOffset);
}

QString ComboBoxAccessible::pieceOf(int offset, QAccessible::TextBoundaryType boundaryType,
                                    TextPlace place, int *startOffset, int *endOffset) const
{
    const TextPiece piece =
        CharacterPieceOf(comboBox()->currentText(), offset == -2 ? 0 : offset, boundaryType, place);
    *startOffset = piece.start;
    *endOffset = piece.end;
    return piece.text;
}

QString ComboBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::Before, startOffset, endOffset);
}

QString ComboBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::After, startOffset, endOffset);
}

QString ComboBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    return pieceOf(offset, boundaryType, TextPlace::At, startOffset, endOffset);
}

int ComboBoxAccessible::characterCount() const { return CharacterCount(comboBox()->currentText()); }

// ---- Spin fields

SpinEditAccessible::SpinEditAccessible(SpinEdit *field)
    : LineEditAccessible(field, QAccessible::SpinBox)
{ }

SpinEdit *SpinEditAccessible::spinEdit() const { return static_cast<SpinEdit *>(widget()); }

void *SpinEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return LineEditAccessible::interface_cast(t);
}

QVariant SpinEditAccessible::currentValue() const { return spinEdit()->value(); }

void SpinEditAccessible::setCurrentValue(const QVariant &value)
{
    if (!spinEdit()->isEnabled() || spinEdit()->isReadOnly())
        return;
    spinEdit()->setValue(value.toInt());
    QAccessibleValueChangeEvent event(spinEdit(), spinEdit()->value());
    QAccessible::updateAccessibility(&event);
}

QVariant SpinEditAccessible::maximumValue() const { return spinEdit()->maxValue(); }

QVariant SpinEditAccessible::minimumValue() const { return spinEdit()->minValue(); }

QVariant SpinEditAccessible::minimumStepSize() const { return spinEdit()->increment(); }

QStringList SpinEditAccessible::actionNames() const
{
    return QStringList{increaseAction(), decreaseAction()} + LineEditAccessible::actionNames();
}

void SpinEditAccessible::doAction(const QString &actionName)
{
    if (!spinEdit()->isEnabled() || spinEdit()->isReadOnly())
        return;
    if (actionName == increaseAction())
        spinEdit()->stepBy(1);
    else if (actionName == decreaseAction())
        spinEdit()->stepBy(-1);
    else
        LineEditAccessible::doAction(actionName);
}

QStringList SpinEditAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == increaseAction())
        return {QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText)};
    if (actionName == decreaseAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    return LineEditAccessible::keyBindingsForAction(actionName);
}

// ---- Groups of buttons

namespace {

struct ButtonGroup {
    QPointer<QWidget> parent;
    QList<QPointer<QAbstractButton>> buttons;
    QString name;
    QPointer<QLabel> label;
    QAccessible::Id id = 0; // of its interface, once made
};

std::vector<std::unique_ptr<ButtonGroup>> &Groups()
{
    static std::vector<std::unique_ptr<ButtonGroup>> groups;
    return groups;
}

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

    bool isValid() const override { return !m_group.parent.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const QAccessibleInterface *up = parent();
        return up ? up->window() : nullptr;
    }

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
        if (index < 0 || index >= m_group.buttons.size() || !m_group.buttons[index])
            return nullptr;
        return QAccessible::queryAccessibleInterface(m_group.buttons[index]);
    }

    int childCount() const override { return static_cast<int>(m_group.buttons.size()); }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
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
    if (group.id != 0)
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(group.id))
            return known;
    auto *made = new GroupAccessible(group);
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
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QAccessibleInterface *parent() const override
    {
        ButtonGroup *group = GroupOfButton(object());
        return group ? GroupInterface(*group) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override
    {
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

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        if (GroupOfButton(button))
            return new GroupedButtonAccessible(button);
    if (GroupOfParent(object))
        return new GroupParentAccessible(static_cast<QWidget *>(object));
    if (className == QLatin1String("QComboBox")) {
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
    group->parent = buttons.front()->parentWidget();
    for (QAbstractButton *button : buttons)
        group->buttons.append(button);
    group->name = name;
    group->label = label;
    ButtonGroup *kept = group.get();
    Groups().push_back(std::move(group));
    // Forgotten with the window it is in.
    QObject::connect(kept->parent, &QObject::destroyed, kept->parent, [kept] {
        if (kept->id != 0)
            QAccessible::deleteAccessibleInterface(kept->id);
        auto &groups = Groups();
        groups.erase(std::remove_if(groups.begin(), groups.end(),
                                    [kept](const auto &g) { return g.get() == kept; }),
                     groups.end());
    });
    ForgetInterfaceOf(kept->parent);
    for (QAbstractButton *button : buttons)
        ForgetInterfaceOf(button);
}

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

} // namespace galbures
