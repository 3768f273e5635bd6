// The line edits' text interface is this file's own, not Qt's: in Qt 6.4.2
// its search for a word or sentence at an offset can loop without end.

#include "Accessibility.h"

#include "SpinEdit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLineEdit>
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
    // An empty text leaves only this 0, which means one edge and no items. TextPieceOf relies on
    // that when it counts items as edges less one.
    std::vector<int> found{0};
    // Paragraphs are treated as lines. "a\nb" gives 0, 2, 3; in "a\n" the line feed is the last
    // character, so its edge is left to the push of the length below and is not entered twice.
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
        // A line ends after its line feed.
        for (int i = 0; i < length; ++i)
            if (text[i] == QChar::LineFeed && i + 1 < length)
                found.push_back(i + 1);
    } else if (boundary != QAccessible::NoBoundary && length > 0) {
        // Any kind other than word and sentence falls to graphemes, so a letter with its combining
        // marks is one item.
        const QTextBoundaryFinder::BoundaryType type =
            boundary == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
            : boundary == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                        : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(type, text);
        constexpr auto kItemEdge =
            QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        // The finder starts at 0, which is already in the list, and gives -1 when it has no more
        // boundaries. Both ends are kept out here, so the edges stay strictly increasing, as the
        // binary search in TextPieceOf needs. "10 cm" by words gives 0, 2, 3, 5.
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < length;
             at = finder.toNextBoundary())
            if (finder.boundaryReasons() & kItemEdge)
                found.push_back(static_cast<int>(at));
    }
    // The length closes the last item. For an empty text it would repeat the 0 and make an item of
    // no characters.
    if (length > 0)
        found.push_back(length);
    return found;
}

// Assistive tools count offsets in characters (code points); a QString
// counts UTF-16 units, two for a character outside the Basic Multilingual
// Plane (an emoji). An offset past the end stays as far past it.
int UnitsOf(const QString &text, int characters)
{
    // Zero and negative offsets come back unchanged, so callers can still tell a wrong or special
    // offset after converting it.
    if (characters <= 0)
        return characters;
    int units = 0;
    int counted = 0;
    const int length = static_cast<int>(text.size());
    // Steps over one character at a time: two units for a high surrogate followed by a low one,
    // one unit for everything else, an unpaired surrogate included.
    for (; counted < characters && units < length; ++counted)
        units +=
            text[units].isHighSurrogate() && units + 1 < length && text[units + 1].isLowSurrogate()
                ? 2
                : 1;
    // For an emoji followed by "a" (three units, two characters), offset 1 gives 2, offset 2 gives
    // 3, and offset 5 gives 3 + (5 - 2) = 6, still out of range for the checks that follow.
    return units + (characters - counted);
}

// The inverse of UnitsOf, with the same treatment of offsets below 0 and past the end.
int CharactersOf(const QString &text, int units)
{
    if (units <= 0)
        return units;
    const int length = static_cast<int>(text.size());
    const int within = std::min(units, length);
    int characters = 0;
    // Counts each unit except the low half of a pair, so an emoji counts once, at its first unit.
    // An offset between the two halves therefore counts the emoji as passed.
    for (int i = 0; i < within; ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++characters;
    return characters + (units - within);
}

int CharacterCount(const QString &text)
{
    return CharactersOf(text, static_cast<int>(text.size()));
}

// A negative start or a reversed range gives an empty string. An end past the text is harmless, as
// mid() stops at the last unit.
QString CharactersIn(const QString &text, int startOffset, int endOffset)
{
    if (startOffset < 0 || startOffset > endOffset)
        return QString();
    const int start = UnitsOf(text, startOffset);
    // The end is converted from the start of the text and the difference taken, since how many
    // units a range has depends on which characters lie in it.
    return text.mid(start, UnitsOf(text, endOffset) - start);
}

// The one run of attributes of a text of `count` characters: all of it,
// from any offset in it; nothing at its end or outside it.
void WholeRun(int count, int offset, int *startOffset, int *endOffset)
{
    // An offset at or past the end gets the empty run at the end: with 5 characters, offset 5
    // gives 5, 5 and offset -3 gives 0, 0. An empty text always takes this branch.
    if (offset >= 0 && offset < count) {
        *startOffset = 0;
        *endOffset = count;
    } else {
        *startOffset = *endOffset = std::clamp(offset, 0, count);
    }
}

} // namespace

TextPiece TextPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                      TextPlace place)
{
    const int length = static_cast<int>(text.size());
    if (offset == -1)
        offset = length;
    // The default piece has -1 for both ends, which marks a wrong request. An empty piece with
    // real offsets means that the request was right but there is nothing there.
    if (offset < 0 || offset > length)
        return {};
    // The whole text is a single item here, so before it is empty at 0 and after it empty at the
    // end, whatever the offset.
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
    // upper_bound finds the first edge past the offset, and the item starts one edge earlier. In
    // "10 cm", with edges 0, 2, 3, 5, offset 3 finds edge 5 at index 3, so item 2, "cm". An offset
    // on an edge thus belongs to the item that starts there.
    int at =
        static_cast<int>(std::upper_bound(edges.begin(), edges.end(), offset) - edges.begin()) - 1;
    if (offset == length)
        at = items;

    // With "10 cm" and offset 3 the item is 2: before it is item 1, the space at 2 to 3, and after
    // it would be item 3, which does not exist and becomes an empty piece at 5.
    int wanted = at;
    if (place == TextPlace::Before)
        wanted = at - 1;
    else if (place == TextPlace::After)
        wanted = at + 1;
    else if (at == items && boundary != QAccessible::CharBoundary)
        wanted = items - 1; // a caret after the text is in its last word, sentence or line

    // Also reached for an empty text asked for its word, sentence or line: there are 0 items, so
    // wanted is -1 and the piece is empty at 0.
    if (wanted < 0)
        return {QString(), 0, 0};
    // Has to come before the edges are read, because the last item ends at the last edge and a
    // larger index would run out of the vector.
    if (wanted >= items)
        return {QString(), length, length};
    const int start = edges[static_cast<std::size_t>(wanted)];
    const int end = edges[static_cast<std::size_t>(wanted) + 1];
    return {text.mid(start, end - start), start, end};
}

TextPiece CharacterPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                           TextPlace place)
{
    // The special offset -1 goes through as it is, for TextPieceOf to read as the end of the text.
    // Other offsets are turned into units first, as the search works on the QString.
    TextPiece piece = TextPieceOf(text, offset == -1 ? -1 : UnitsOf(text, offset), boundary, place);
    // A wrong request keeps its -1 ends. Otherwise both are counted back into characters: for an
    // emoji followed by " cm", offset 2 becomes unit 3, the word found is 3 to 5, and the piece
    // says 2 to 4.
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
        // Only a line in normal echo mode gives out what it holds. The other modes give one
        // asterisk for each UTF-16 unit, and NoEcho leaves the value empty, so that not even the
        // length is told.
        if (lineEdit()->echoMode() == QLineEdit::Normal)
            found = lineEdit()->text();
        else if (lineEdit()->echoMode() != QLineEdit::NoEcho)
            found = QString(lineEdit()->text().size(), QLatin1Char('*'));
    }
    // Names and descriptions come from the base class, which also knows the label that has this
    // line as its buddy. An empty value passes through here too.
    if (found.isEmpty())
        found = QAccessibleWidget::text(t);
    // The placeholder is the last resort, used only when the widget has no description of its own.
    if (found.isEmpty() && t == QAccessible::Description)
        found = lineEdit()->placeholderText();
    return found;
}

// A new value goes through edit() as a replacement of the whole text, so it meets the same checks
// as typing. Other kinds of text are left to the base class.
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
    // Set for each echo mode that hides the text, NoEcho included, in step with text() and
    // pieceOf(), which hold the content back in the same modes.
    state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

void *LineEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // The casts matter: the result is a void pointer, and each base class lies at its own address
    // inside the object. Returning plain `this` would make the caller use the wrong part.
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void LineEditAccessible::addSelection(int startOffset, int endOffset)
{
    // A line edit has a single selection, so adding one replaces the one there is.
    setSelection(0, startOffset, endOffset);
}

// The text has no attributes of its own: one run covers all of it, so that
// a tool that reads the text run by run reads all of it.
QString LineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    WholeRun(characterCount(), offset, startOffset, endOffset);
    return QString();
}

// The line edit counts the caret in UTF-16 units. Right after a leading emoji it says 2, and tools
// are told 1.
int LineEditAccessible::cursorPosition() const
{
    return CharactersOf(lineEdit()->text(), lineEdit()->cursorPosition());
}

// From the caret's rectangle, which the line edit gives, and the advance of
// the text between the caret and the offset.
QRect LineEditAccessible::characterRect(int offset) const
{
    // The text as drawn, so that in a masked line the widths are those of the mask characters and
    // not of the hidden ones.
    const QString shown = lineEdit()->displayText();
    const int at = UnitsOf(shown, offset);
    // There is no rectangle for the place after the last character. This also keeps the lines
    // below from measuring outside the text.
    if (offset < 0 || at >= shown.size())
        return QRect();
    // Two units for a character made of a surrogate pair, so that its full width is measured and
    // not that of one half.
    const int length = UnitsOf(shown, offset + 1) - at;
    const QFontMetrics metrics(lineEdit()->font());
    const QRect caret = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int caretAt = lineEdit()->cursorPosition();
    // Both advances start at the text's left end, so their difference is the distance from the
    // caret, and scrolling is already in the caret's own x. With the caret at x 50, 48 pixels of
    // text before it and 20 before the offset, the character starts at 50 + 20 - 48 = 22.
    const int x = caret.x() + metrics.horizontalAdvance(shown.left(at)) -
                  metrics.horizontalAdvance(shown.left(caretAt));
    QRect r(x, caret.y(), metrics.horizontalAdvance(shown.mid(at, length)), metrics.height());
    // Tools expect screen coordinates. moveTo shifts the rectangle and keeps its size.
    r.moveTo(lineEdit()->mapToGlobal(r.topLeft()));
    return r;
}

int LineEditAccessible::selectionCount() const { return lineEdit()->hasSelectedText() ? 1 : 0; }

int LineEditAccessible::offsetAtPoint(const QPoint &point) const
{
    // The point comes in screen coordinates and is mapped into the widget. The answer is the caret
    // position for that point, turned from units into characters.
    return CharactersOf(lineEdit()->text(),
                        lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point)));
}

void LineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Leaves both offsets at 0 when there is no selection or the index is not 0, so the caller
    // never reads unset values.
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = CharactersOf(lineEdit()->text(), lineEdit()->selectionStart());
    *endOffset = CharactersOf(lineEdit()->text(), lineEdit()->selectionEnd());
}

QString LineEditAccessible::text(int startOffset, int endOffset) const
{
    // Hidden text is refused here as well, since this function would otherwise give out what
    // text(Value) masks.
    if (startOffset > endOffset || lineEdit()->echoMode() != QLineEdit::Normal)
        return QString();
    return CharactersIn(lineEdit()->text(), startOffset, endOffset);
}

QString LineEditAccessible::pieceOf(int offset, QAccessible::TextBoundaryType boundaryType,
                                    TextPlace place, int *startOffset, int *endOffset) const
{
    TextPiece piece;
    // In the modes that hide the text, the piece stays at its default: no text, and -1 for both
    // ends.
    if (lineEdit()->echoMode() == QLineEdit::Normal) {
        // An offset of -2 stands for the caret. It must be replaced before the search, which turns
        // down every negative offset but -1.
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
    // QLineEdit takes a start and a length in units, so both ends are converted and subtracted.
    // Selecting characters 0 to 1 of a text that begins with an emoji gives start 0 and length 2.
    const int start = UnitsOf(lineEdit()->text(), startOffset);
    lineEdit()->setSelection(start, UnitsOf(lineEdit()->text(), endOffset) - start);
}

int LineEditAccessible::characterCount() const { return CharacterCount(lineEdit()->text()); }

void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The line scrolls to keep its caret in view, so moving the caret is what scrolls. The end
    // goes first and the start last: if the range is too wide to fit, its start is what stays
    // visible, and the caret is left there.
    setCursorPosition(endIndex);
    setCursorPosition(startIndex);
}

void LineEditAccessible::deleteText(int startOffset, int endOffset)
{
    edit(startOffset, endOffset, QString());
}

// Equal offsets make an empty range, so nothing is replaced and the text goes in at that place.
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
    // Offsets are checked as characters, before conversion. A bad range is dropped whole and not
    // cut to fit, so a wrong request changes nothing, neither text nor selection.
    if (startOffset < 0 || startOffset > endOffset || endOffset > count)
        return;
    // Both ends are worked out while the text is still unchanged, as the conversion depends on
    // what it contains.
    const int start = UnitsOf(line.text(), startOffset);
    const int end = UnitsOf(line.text(), endOffset);
    // The range is selected because insert() and del() work on the selection. With an empty range
    // this only puts the caret at start.
    line.setSelection(start, end - start);
    // insert() replaces the selection and applies the validator and the length limit. The test of
    // start against end is needed for an empty text: without a selection, del() would remove the
    // character to the right of the caret.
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

// Child 0 is the popup's list and child 1 the line edit, which exists only in an editable box.
// childCount() and indexOfChild() follow the same numbering, so the three must change together.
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
    // Compares the widgets behind the interfaces, so it holds whichever interface object the
    // caller has for them.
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
    // A box without a name or label is named by its current item, so that a tool has something to
    // say for it.
    if (t == QAccessible::Name && found.isEmpty())
        found = comboBox()->currentText();
    return found;
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    // Read from the list itself at each query, so it is right however the popup was opened or
    // closed.
    state.expanded = comboBox()->view()->isVisible();
    return state;
}

void *ComboBoxAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

// Both names do the same in doAction(): one is what tools look for on a menu-like control, the
// other what they use for a plain press.
QStringList ComboBoxAccessible::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName == showMenuAction() || actionName == pressAction()) {
        // The action works as a switch: a second one closes the list that the first one opened.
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

// Agrees with a selection count of 0: whatever the index, both offsets are set to 0 so that the
// caller does not read unset values.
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
    // Here -2, the caret, means 0, the same place that cursorPosition() reports. Left as it is, it
    // would be turned down as a wrong offset.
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

// Counted in characters and not in QString units, to match the offsets that the other text
// functions take and return.
int ComboBoxAccessible::characterCount() const { return CharacterCount(comboBox()->currentText()); }

// ---- Spin fields

SpinEditAccessible::SpinEditAccessible(SpinEdit *field)
    : LineEditAccessible(field, QAccessible::SpinBox)
{ }

SpinEdit *SpinEditAccessible::spinEdit() const { return static_cast<SpinEdit *>(widget()); }

// Adds only the value interface. The text and editable text interfaces come from
// LineEditAccessible, so a spin field can also be read and edited as a line.
void *SpinEditAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return LineEditAccessible::interface_cast(t);
}

QVariant SpinEditAccessible::currentValue() const { return spinEdit()->value(); }

void SpinEditAccessible::setCurrentValue(const QVariant &value)
{
    // Checked here because setValue() is the program's own way in, and a tool must not change what
    // the user could not.
    if (!spinEdit()->isEnabled() || spinEdit()->isReadOnly())
        return;
    // A variant that holds no number converts to 0.
    spinEdit()->setValue(value.toInt());
    // The value is read back from the field and not taken from the argument, so the event tells
    // what the field really holds after the call.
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
    // Stands before all the branches, so a disabled or read-only field takes none of the actions,
    // the inherited ones included.
    if (!spinEdit()->isEnabled() || spinEdit()->isReadOnly())
        return;
    // One step in either direction goes through stepBy(), which leaves the step's size and the
    // bounds to the field.
    if (actionName == increaseAction())
        spinEdit()->stepBy(1);
    else if (actionName == decreaseAction())
        spinEdit()->stepBy(-1);
    else
        LineEditAccessible::doAction(actionName);
}

// Names the arrow keys that match the two step actions, written as the platform shows them to its
// users. Other actions keep the bindings of the base class.
QStringList SpinEditAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == increaseAction())
        return {QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText)};
    if (actionName == decreaseAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    return LineEditAccessible::keyBindingsForAction(actionName);
}

} // namespace galbures
