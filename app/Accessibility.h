#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace galbures {

class SpinEdit;

// A piece of text that an assistive tool asked for: a character, word,
// sentence or line before, at or after an offset. `start` and `end` are
// offsets into the text, both -1 when the request itself is wrong (an
// offset outside the text).
struct TextPiece {
    QString text;
    int start = -1;
    int end = -1;
    bool operator==(const TextPiece &other) const
    {
        return text == other.text && start == other.start && end == other.end;
    }
};

enum class TextPlace { Before, At, After };

// The piece of `text` of the given kind before, at or after `offset`
// (0 .. text.size(), -1 standing for text.size()), in a number of steps
// bounded by the text's length whatever the offset.
//
// Items are what lies between two boundaries that start or end an item
// (for words: "10", " ", "cm"; lines end after their line feed). At an
// offset inside the text, the item there; at the end of the text, the
// last word, sentence or line (what a caret after the text is in) and no
// character. Before the first item and after the last, an empty piece at
// 0 or at the end. NoBoundary is the whole text.
TextPiece TextPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                      TextPlace place);

// The same piece with `offset` and the piece's ends counted in characters
// (code points), as assistive tools count them, where a QString counts two
// UTF-16 units for a character outside the Basic Multilingual Plane (an
// emoji).
TextPiece CharacterPieceOf(const QString &text, int offset, QAccessible::TextBoundaryType boundary,
                           TextPlace place);

// What assistive tools see of a line edit: the text interface of Qt's own
// with the pieces above, its offsets in characters and its text one run of
// attributes; the editable text interface, whose edits are the user's own
// (none in a read-only or disabled line, checked by the line's validator as
// typed text is); and the name of the label that has it as buddy.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit *edit,
                                QAccessible::Role role = QAccessible::EditableText);

    QLineEdit *lineEdit() const;

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void addSelection(int startOffset, int endOffset) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    int cursorPosition() const override;
    QRect characterRect(int offset) const override;
    int selectionCount() const override;
    int offsetAtPoint(const QPoint &point) const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    void removeSelection(int selectionIndex) override;
    void setCursorPosition(int position) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int characterCount() const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QString pieceOf(int offset, QAccessible::TextBoundaryType boundaryType, TextPlace place,
                    int *startOffset, int *endOffset) const;
    // Replaces the characters from startOffset to endOffset by `text`.
    void edit(int startOffset, int endOffset, const QString &text);
};

// A drop-down list: Qt's own, with its current item as its text, so that a
// screen reader finds the value where it looks for it, and named by its
// label.
class ComboBoxAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox *box);

    QComboBox *comboBox() const;

    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    // QAccessibleTextInterface, over the current item's text: read only,
    // none of it selected.
    void addSelection(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    int cursorPosition() const override { return 0; }
    QRect characterRect(int) const override { return QRect(); }
    int selectionCount() const override;
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    void removeSelection(int) override { }
    void setCursorPosition(int) override { }
    void setSelection(int, int, int) override { }
    int characterCount() const override;
    void scrollToSubstring(int, int) override { }

private:
    QString pieceOf(int offset, QAccessible::TextBoundaryType boundaryType, TextPlace place,
                    int *startOffset, int *endOffset) const;
};

// A spin field: a spin box with its value, bounds and step, that the
// increase and decrease actions step as the arrow keys do.
class SpinEditAccessible final : public LineEditAccessible, public QAccessibleValueInterface {
public:
    explicit SpinEditAccessible(SpinEdit *field);

    SpinEdit *spinEdit() const;

    void *interface_cast(QAccessible::InterfaceType t) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};

// Shows assistive tools a set of buttons of one window (radio buttons that
// share their parent, say) as a group of their own, named and described,
// labelled by a text beside them; the widgets themselves stay where they
// are, so nothing on screen changes. The group sits among its parent's
// accessible children where its first button was; a parent that is a
// window of its own (not a dialog) is shown as a frame.
void SetAccessibleGroup(const QList<QAbstractButton *> &buttons, const QString &name,
                        QLabel *label = nullptr);

// Installs the interfaces above for every line edit, drop-down list, spin
// field and group made with SetAccessibleGroup; a drop-down list also tells
// of each change of its current item as a change of its text. Call once, after the
// application object exists and before any window is shown.
void InstallAccessibility();

} // namespace galbures
