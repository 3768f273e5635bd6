// What assistive tools are told of a line edit and a spin field: the pieces
// of text around every offset, counted in characters, the one run of
// attributes, the edits they may make, the spin field's name, value,
// bounds, step and actions; a group forgotten with its window.

#include "Accessibility.h"
#include "ProgramText.h"
#include "SpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace galbures {

// Two tables of rows and a sweep of every offset check the functions that cut a text into pieces,
// then live widgets are asked the same through Qt's accessibility interfaces. A piece is a string
// with half-open bounds, so an empty one has equal start and end; printers for pieces and rows
// make failures readable. The widget tests install the accessibility support before they query an
// interface. They then change the widget on one side, directly or through the interface, and read
// the result on either.
void PrintTo(const TextPiece &piece, std::ostream *os)
{
    *os << '"' << piece.text.toStdString() << "\" [" << piece.start << ", " << piece.end << ')';
}

namespace test {
namespace {

// Only the name is needed for the printer's declaration. GoogleTest finds PrintTo by
// argument-dependent lookup, so the printer has to stay in the same namespace as the row it
// prints.
struct PieceCase;
void PrintTo(const PieceCase &c, std::ostream *os);

using Boundary = QAccessible::TextBoundaryType;

// Used in failure messages alone, to tell which kind of piece was asked for.
const char *BoundaryName(Boundary b)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // boundary left without a name. A value outside the list falls through to the "?" below.
    switch (b) {
    case QAccessible::CharBoundary:
        return "character";
    case QAccessible::WordBoundary:
        return "word";
    case QAccessible::SentenceBoundary:
        return "sentence";
    case QAccessible::ParagraphBoundary:
        return "paragraph";
    case QAccessible::LineBoundary:
        return "line";
    case QAccessible::NoBoundary:
        return "whole";
    }
    return "?";
}

// Whatever is neither Before nor At is named "after".
const char *PlaceName(TextPlace p)
{
    return p == TextPlace::Before ? "before" : p == TextPlace::At ? "at" : "after";
}

// One question to TextPieceOf and its answer. The rows are aggregates filled by position, so the
// order of the fields must match the order in the table.
struct PieceCase {
    // Serves as the printed form of the row and as the source of its test name, so it must be
    // unique among the rows.
    const char *why;
    const char *text;
    // Counted in the units of QString, not in characters; -1 means the end of the text.
    int offset;
    Boundary boundary;
    TextPlace place;
    // Three kinds of empty answer are told apart by their bounds: 0, 0 when nothing comes before;
    // the length twice when nothing comes after, or no character stands at the end; -1, -1 when
    // the offset is outside the text.
    TextPiece expected;
};

// Rows taken from the fields of the windows: the minimum field's "10", the
// set-up form's one-word and two-word lines, an empty field.
const std::vector<PieceCase> &PieceCases()
{
    using P = TextPlace;
    // Built once, on the first call. In "Fichier PDF" the first word is [0, 7), the space [7, 8)
    // and the second word [8, 11): a space counts as a piece of its own, so the word after offset
    // 0 is the space and not "PDF". At the end, offset 11, the last word still answers, while a
    // character boundary gives an empty piece.
    static const std::vector<PieceCase> cases = {
        {"word at the end of 10 is 10",
         "10",
         2,
         QAccessible::WordBoundary,
         P::At,
         {Text("10"), 0, 2}},
        {"-1 stands for the end", "10", -1, QAccessible::WordBoundary, P::At, {Text("10"), 0, 2}},
        {"sentence at the end of 10",
         "10",
         2,
         QAccessible::SentenceBoundary,
         P::At,
         {Text("10"), 0, 2}},
        {"line at the end of 10", "10", 2, QAccessible::LineBoundary, P::At, {Text("10"), 0, 2}},
        {"no character at the end", "10", 2, QAccessible::CharBoundary, P::At, {QString(), 2, 2}},
        {"character in the middle", "10", 1, QAccessible::CharBoundary, P::At, {Text("0"), 1, 2}},
        {"word before the end is the last",
         "10",
         2,
         QAccessible::WordBoundary,
         P::Before,
         {Text("10"), 0, 2}},
        {"no word before the first",
         "10",
         1,
         QAccessible::WordBoundary,
         P::Before,
         {QString(), 0, 0}},
        {"no word after the last", "10", 0, QAccessible::WordBoundary, P::After, {QString(), 2, 2}},
        {"nothing after the end",
         "10",
         2,
         QAccessible::SentenceBoundary,
         P::After,
         {QString(), 2, 2}},
        {"empty field, word", "", 0, QAccessible::WordBoundary, P::At, {QString(), 0, 0}},
        {"empty field, sentence before",
         "",
         0,
         QAccessible::SentenceBoundary,
         P::Before,
         {QString(), 0, 0}},
        {"empty field, line after", "", 0, QAccessible::LineBoundary, P::After, {QString(), 0, 0}},
        {"empty field, -1", "", -1, QAccessible::WordBoundary, P::At, {QString(), 0, 0}},
        {"offset past the end", "10", 3, QAccessible::WordBoundary, P::At, {QString(), -1, -1}},
        {"offset before the start",
         "10",
         -3,
         QAccessible::WordBoundary,
         P::At,
         {QString(), -1, -1}},
        {"space between two words",
         "Fichier PDF",
         7,
         QAccessible::WordBoundary,
         P::At,
         {Text(" "), 7, 8}},
        {"second word", "Fichier PDF", 9, QAccessible::WordBoundary, P::At, {Text("PDF"), 8, 11}},
        {"word after the first",
         "Fichier PDF",
         0,
         QAccessible::WordBoundary,
         P::After,
         {Text(" "), 7, 8}},
        {"word before the second",
         "Fichier PDF",
         8,
         QAccessible::WordBoundary,
         P::Before,
         {Text(" "), 7, 8}},
        {"last word at the end",
         "Fichier PDF",
         11,
         QAccessible::WordBoundary,
         P::At,
         {Text("PDF"), 8, 11}},
        {"accented word",
         "Étalonnage : aucun",
         3,
         QAccessible::WordBoundary,
         P::At,
         {Text("Étalonnage"), 0, 10}},
        {"first line keeps its line feed",
         "a\nb",
         0,
         QAccessible::LineBoundary,
         P::At,
         {Text("a\n"), 0, 2}},
        {"last line at the end", "a\nb", 3, QAccessible::LineBoundary, P::At, {Text("b"), 2, 3}},
        {"line after the first", "a\nb", 1, QAccessible::LineBoundary, P::After, {Text("b"), 2, 3}},
        {"line before the last",
         "a\nb",
         2,
         QAccessible::LineBoundary,
         P::Before,
         {Text("a\n"), 0, 2}},
        {"second sentence",
         "Un. Deux.",
         5,
         QAccessible::SentenceBoundary,
         P::At,
         {Text("Deux."), 4, 9}},
        {"whole text", "Un. Deux.", 9, QAccessible::NoBoundary, P::At, {Text("Un. Deux."), 0, 9}},
    };
    return cases;
}

// Without this printer GoogleTest would show a failing row as raw bytes.
void PrintTo(const PieceCase &c, std::ostream *os) { *os << c.why; }

// The instantiation below registers these rows under the prefix "Fields/", which keeps them apart
// from the plain test of the same suite name.
class TextPieces : public ::testing::TestWithParam<PieceCase> { };

TEST_P(TextPieces, AreThePieceThere)
{
    const PieceCase &c = GetParam();
    EXPECT_EQ(TextPieceOf(Text(c.text), c.offset, c.boundary, c.place), c.expected)
        << "\"" << c.text << "\", offset " << c.offset << ", " << BoundaryName(c.boundary) << ' '
        << PlaceName(c.place);
}

INSTANTIATE_TEST_SUITE_P(Fields, TextPieces, ::testing::ValuesIn(PieceCases()),
                         [](const ::testing::TestParamInfo<PieceCase> &info) {
                             // GoogleTest accepts only ASCII letters, digits and underscores here,
                             // and refuses duplicates. "empty field, -1" becomes
                             // "empty_field___1"; two rows that differ only in punctuation would
                             // therefore collide.
                             std::string name;
                             // The cast in the loop matters: isalnum is undefined for a negative
                             // char, which a byte of an accented letter can be.
                             for (const char *p = info.param.why; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Every offset of every kind of piece, in texts of every shape: the piece is
// a part of the text, at the offset's place, and the pieces before and after
// it lie on either side.
TEST(TextPieces, AreWithinTheTextAtEveryOffset)
{
    // The shapes that strain the cutting: nothing at all, runs of spaces at both ends and inside,
    // a line feed at the very end, punctuation without words, and a letter followed by a combining
    // accent.
    const std::vector<QString> texts = {QString(),
                                        Text("1"),
                                        Text("10"),
                                        Text("Fichier PDF"),
                                        Text("  deux  espaces  "),
                                        Text("Étalonnage : aucun"),
                                        Text("a\nb\n"),
                                        Text("Un. Deux ? Trois !"),
                                        Text("..."),
                                        Text("a\u0301b")};
    const Boundary boundaries[] = {QAccessible::CharBoundary,     QAccessible::WordBoundary,
                                   QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                                   QAccessible::LineBoundary,     QAccessible::NoBoundary};
    for (const QString &text : texts) {
        const int length = static_cast<int>(text.size());
        for (const Boundary boundary : boundaries) {
            // Both ends are included: -1 as the other way to name the end, and the length itself,
            // one past the last unit.
            for (int offset = -1; offset <= length; ++offset) {
                SCOPED_TRACE("\"" + text.toStdString() + "\", offset " + std::to_string(offset) +
                             ", " + BoundaryName(boundary));
                // The position the offset really stands for, so that -1 is held to the same rules
                // as the length.
                const int place = offset == -1 ? length : offset;
                const TextPiece at = TextPieceOf(text, offset, boundary, TextPlace::At);
                const TextPiece before = TextPieceOf(text, offset, boundary, TextPlace::Before);
                const TextPiece after = TextPieceOf(text, offset, boundary, TextPlace::After);
                for (const TextPiece &piece : {at, before, after}) {
                    // The bounds are asserted, not just expected, because the slice taken below
                    // means something only when they lie in order within the text.
                    ASSERT_GE(piece.start, 0);
                    ASSERT_LE(piece.start, piece.end);
                    ASSERT_LE(piece.end, length);
                    // Text and bounds must agree, for empty pieces too: a null QString equals the
                    // empty slice.
                    EXPECT_EQ(piece.text, text.mid(piece.start, piece.end - piece.start));
                }
                // Inside the text the half-open piece must hold the position, so its end is
                // strictly greater.
                if (place < length) {
                    EXPECT_LE(at.start, place);
                    EXPECT_LT(place, at.end);
                } else {
                    // At the end no unit is left to hold, and the piece may be the last word or
                    // empty; either way it must finish at the length.
                    EXPECT_EQ(at.end, length);
                }
                // At the end, the last word is both the one at and the one before.
                if (!(before == at)) {
                    // With "10" at offset 2, both word pieces are [0, 2), and this comparison
                    // would read 2 <= 0; hence the exception for equal pieces.
                    EXPECT_LE(before.end, at.start);
                }
                EXPECT_GE(after.start, at.end);
            }
        }
    }
}

// ---- The spin field as a spin box

class SpinFieldAccessible : public ::testing::Test {
protected:
    // Runs once, before the first fixture is set up. Qt keeps the interface it has made for an
    // object, so the installation has to precede the first query.
    static void SetUpTestSuite() { InstallAccessibility(); }

    void SetUp() override
    {
        label = new QLabel(QStringLiteral("Maximum"), &window);
        field = new SpinEdit(&window);
        // The buddy link is what ties the label to the field; the name and the label relation
        // tested below both come from it.
        label->setBuddy(field);
        // The bounds come before the value, so that 50 already lies within 1 to 10000 when it is
        // set.
        field->setMinValue(1);
        field->setMaxValue(10000);
        field->setValue(50);
        field->setIncrement(5);
        window.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // window that was not shown or a null interface.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt owns the interface; the fixture only borrows it and must not delete it.
        iface = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(iface, nullptr);
    }

    // Owns the label and the field as its children. It is destroyed with the fixture, and the
    // pointers below end with it.
    QWidget window;
    QLabel *label = nullptr;
    SpinEdit *field = nullptr;
    QAccessibleInterface *iface = nullptr;
};

TEST_F(SpinFieldAccessible, IsASpinBoxNamedByItsLabelWithItsValueRangeAndStep)
{
    EXPECT_EQ(iface->role(), QAccessible::SpinBox);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Maximum"));
    const auto labels = iface->relations(QAccessible::Label);
    // Fatal, since front() on an empty list is undefined.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), label);

    QAccessibleValueInterface *value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 50);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 10000);
    EXPECT_EQ(value->minimumStepSize().toInt(), 5);

    // The same value interface is asked again after the change: the step must be read from the
    // field at each call, not remembered from the first.
    field->setIncrement(7);
    EXPECT_EQ(value->minimumStepSize().toInt(), 7);
    // 20000 is above the maximum of 10000, so the field must end on the bound rather than refuse
    // the value or keep it.
    value->setCurrentValue(20000);
    EXPECT_EQ(field->text(), QStringLiteral("10000")) << "set within the bounds";
    ASSERT_NE(iface->textInterface(), nullptr);
    EXPECT_EQ(iface->textInterface()->text(0, 5), QStringLiteral("10000"));
}

TEST_F(SpinFieldAccessible, ArrowButtonsAreNamedAndActionsStep)
{
    std::vector<QString> names;
    // The order is checked along with the names: the increasing button is child 0, the decreasing
    // one child 1.
    for (int i = 0; i < iface->childCount(); ++i)
        names.push_back(iface->child(i)->text(QAccessible::Name));
    EXPECT_EQ(names,
              (std::vector<QString>{QStringLiteral("Augmenter"), QStringLiteral("Diminuer")}));

    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // With a step of 5 the field goes from 50 to 55, then by two decreases to 50 and 45.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(field->text(), QStringLiteral("55"));
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(field->text(), QStringLiteral("45"));
}

// A read-only line edit answers at every offset, its end included.
TEST(LineEditAccessible, AnswersWordsAndSentencesAtTheEndOfItsText)
{
    InstallAccessibility();
    QLineEdit comment(QStringLiteral("Imprimante de l'atelier"));
    comment.setReadOnly(true);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&comment);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    QAccessibleTextInterface *text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    int start = 0, end = 0;
    // The apostrophe joins "l" and "atelier" into one word.
    EXPECT_EQ(text->textAtOffset(23, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("l'atelier"));
    // "Imprimante" takes 0 to 10, "de" 11 to 13, and the last word 14 to 23, which is also the
    // length of the text.
    EXPECT_EQ(start, 14);
    EXPECT_EQ(end, 23);
    // The text has no full stop, so its one sentence is the whole of it.
    EXPECT_EQ(text->textAtOffset(-1, QAccessible::SentenceBoundary, &start, &end), comment.text());
    // Offset -2 stands for the cursor, which must therefore be placed first; position 3 falls
    // inside "Imprimante".
    comment.setCursorPosition(3);
    EXPECT_EQ(text->textAtOffset(-2, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("Imprimante"));
}

// ---- Offsets in characters

struct CharacterCase {
    const char *why;
    // In characters, as are the bounds of the expected piece; the place asked for is At in every
    // row.
    int offset;
    Boundary boundary;
    TextPiece expected;
};

// "🙂 été": the emoji is one character, two UTF-16 units.
TEST(CharacterPieces, CountAnEmojiAsOneCharacter)
{
    // Five characters but six UTF-16 units. Offset 6 must be refused, though it would be the valid
    // end if units were counted, and the last letter is character 4 while it is unit 5.
    const QString text = Text("\U0001F642 été");
    const CharacterCase cases[] = {
        {"the emoji", 0, QAccessible::CharBoundary, {Text("\U0001F642"), 0, 1}},
        {"the space after it", 1, QAccessible::CharBoundary, {Text(" "), 1, 2}},
        {"the word after it", 2, QAccessible::WordBoundary, {Text("été"), 2, 5}},
        {"its last letter", 4, QAccessible::CharBoundary, {Text("é"), 4, 5}},
        {"the end", 5, QAccessible::WordBoundary, {Text("été"), 2, 5}},
        {"past the end", 6, QAccessible::WordBoundary, {QString(), -1, -1}},
    };
    for (const CharacterCase &c : cases)
        EXPECT_EQ(CharacterPieceOf(text, c.offset, c.boundary, TextPlace::At), c.expected) << c.why;
}

// The runs of attributes, read from offset 0 as a screen reader does, cover
// the text: none is empty where there is text.
std::pair<int, int> RunsCover(QAccessibleTextInterface *text)
{
    // -1 marks that no run has been read yet.
    int first = -1, last = 0;
    // The loop has no step of its own: each run's end is the next offset to ask about.
    for (int offset = 0; offset < text->characterCount();) {
        int start = 0, end = 0;
        text->attributes(offset, &start, &end);
        // A run has to contain the offset it was asked for. An empty run, or one that ends too
        // early, would also keep the loop from advancing, so it ends the walk with a pair no real
        // text can give.
        if (start > offset || end <= offset)
            return {-1, -1};
        if (first < 0)
            first = start;
        last = end;
        offset = end;
    }
    // For an empty text the loop never runs, and the -1 is raised to 0, giving 0, 0, which matches
    // a count of zero.
    return {std::max(first, 0), last};
}

TEST(LineEditAccessible, TextIsOneRunOfCharacters)
{
    InstallAccessibility();
    // The last text has 9 characters in 10 UTF-16 units, so a count taken in units would show
    // here.
    for (const QString &shown : {QString(), Text("300"), Text("\U0001F642 été.pdf")}) {
        SCOPED_TRACE(shown.toStdString());
        QLineEdit line(shown);
        QAccessibleTextInterface *text =
            QAccessible::queryAccessibleInterface(&line)->textInterface();
        ASSERT_NE(text, nullptr);
        // UCS-4 holds one element for each code point, which gives the expected count
        // independently of the interface.
        const int count = static_cast<int>(shown.toUcs4().size());
        EXPECT_EQ(text->characterCount(), count);
        EXPECT_EQ(RunsCover(text), std::make_pair(0, count));
        EXPECT_EQ(text->text(0, count), shown);
    }
}

TEST(ComboBoxAccessible, ItsTextIsOneRunAndNoneOfItSelected)
{
    InstallAccessibility();
    QComboBox list;
    // The second item has 4 characters in 5 units; switching to it also checks that the text
    // follows the current item.
    list.addItems({Text("Fichier PDF"), Text("\U0001F642 A4")});
    for (int index : {0, 1}) {
        list.setCurrentIndex(index);
        QAccessibleTextInterface *text =
            QAccessible::queryAccessibleInterface(&list)->textInterface();
        ASSERT_NE(text, nullptr);
        const int count = static_cast<int>(list.currentText().toUcs4().size());
        EXPECT_EQ(RunsCover(text), std::make_pair(0, count));
        EXPECT_EQ(text->selectionCount(), 0);
        // Equal bounds mean an empty selection, whatever position they name.
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(start, end);
    }
}

// ---- Edits through the editable text interface

struct EditCase {
    const char *why;
    bool readOnly;
    const char *pattern; // of the line's validator; none when null
    const char *before;
    // In characters. Equal bounds make the row an insertion; otherwise an empty put makes it a
    // deletion, and a filled one a replacement.
    int start, end;
    const char *put;
    const char *after;
};

TEST(LineEditAccessible, EditsAreTypingsOrNone)
{
    InstallAccessibility();
    // An edit passes whole or not at all. "1,2" put after "16" gives "161,2", which the pattern
    // accepts; "12345" has five figures where it allows four, and "161" stays, not cut to fit.
    // After the emoji, characters 2 to 5 are units 3 to 6. A range of 2 to 9 in "abc" runs past
    // the end and changes nothing.
    const EditCase cases[] = {
        {"insert into a read-only line", true, nullptr, "Prête", 0, 0, "X", "Prête"},
        {"delete from a read-only line", true, nullptr, "Prête", 0, 2, "", "Prête"},
        {"replace in a read-only line", true, nullptr, "Prête", 0, 5, "X", "Prête"},
        {"insert a measure", false, "\\d{1,4}([.,]\\d?)?", "16", 2, 2, "1,2", "161,2"},
        {"five figures refused", false, "\\d{1,4}([.,]\\d?)?", "161", 0, 3, "12345", "161"},
        {"a letter refused", false, "\\d{1,4}([.,]\\d?)?", "161", 1, 1, "a", "161"},
        {"delete a figure", false, "\\d{1,4}([.,]\\d?)?", "161", 1, 2, "", "11"},
        {"after an emoji, in characters", false, nullptr, "\U0001F642 été", 2, 5, "hiver",
         "\U0001F642 hiver"},
        {"outside the text", false, nullptr, "abc", 2, 9, "X", "abc"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.why);
        QLineEdit line(Text(c.before));
        line.setReadOnly(c.readOnly);
        // The validator is a child of the line and is destroyed with it at the end of each turn.
        if (c.pattern)
            line.setValidator(
                new QRegularExpressionValidator(QRegularExpression(Text(c.pattern)), &line));
        QAccessibleEditableTextInterface *edit =
            QAccessible::queryAccessibleInterface(&line)->editableTextInterface();
        ASSERT_NE(edit, nullptr);
        // Equal bounds are tested first, so an insertion is chosen before the put is looked at.
        if (c.start == c.end)
            edit->insertText(c.start, Text(c.put));
        else if (*c.put == '\0')
            edit->deleteText(c.start, c.end);
        else
            edit->replaceText(c.start, c.end, Text(c.put));
        EXPECT_EQ(line.text(), Text(c.after));
    }
}

TEST(LineEditAccessible, ValueSetThroughTheBusPassesTheSameChecks)
{
    InstallAccessibility();
    QLineEdit shown(Text("Prête"));
    shown.setReadOnly(true);
    // This path goes around the editable text interface, so the read-only state has to be honoured
    // here as well.
    QAccessible::queryAccessibleInterface(&shown)->setText(QAccessible::Value, Text("X"));
    EXPECT_EQ(shown.text(), Text("Prête"));

    SpinEdit field;
    field.setMinValue(1);
    field.setMaxValue(10000);
    field.setValue(10);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&field);
    // Unlike the validated line above, which refuses an edit whole, the spin field drops the "x"
    // and keeps the "7", put before "10".
    iface->editableTextInterface()->insertText(0, Text("x7"));
    EXPECT_EQ(field.text(), Text("710")) << "what cannot be typed is left out";
    field.setReadOnly(true);
    // 5 lies within the bounds, as would 7710 after the insertion, so only the read-only state can
    // account for the text staying as it was.
    iface->valueInterface()->setCurrentValue(5);
    iface->editableTextInterface()->insertText(0, Text("7"));
    EXPECT_EQ(field.text(), Text("710"));
}

// ---- A group of buttons, forgotten with its window

TEST(AccessibleGroup, GoesWithItsWindow)
{
    InstallAccessibility();
    // On the heap, because its deletion in mid-test is the event under test; the buttons are its
    // children and go with it.
    auto *window = new QWidget;
    auto *first = new QRadioButton(Text("Centimètres"), window);
    auto *second = new QRadioButton(Text("Millimètres"), window);
    SetAccessibleGroup({first, second}, Text("Unité"));
    QAccessibleInterface *windowFace = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(windowFace, nullptr);
    EXPECT_EQ(windowFace->role(), QAccessible::Window) << "a window of its own is a frame";
    // The group comes between the window and its buttons, so the first child is the group and not
    // the first button.
    QAccessibleInterface *group = windowFace->child(0);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->text(QAccessible::Name), Text("Unité"));
    // Taken while the group is alive: after the deletion its pointer must not be used, but the id
    // can still be looked up, and null shows that the interface has left Qt's registry.
    const QAccessible::Id id = QAccessible::uniqueId(group);
    delete window;
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

} // namespace
} // namespace test
} // namespace galbures
