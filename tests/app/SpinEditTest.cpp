// Widget tests of the spin field, driven by key and mouse clicks on the
// offscreen platform.

#include "SpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <utility>
#include <ostream>
#include <vector>

using galbures::SpinEdit;

namespace {

// A dialog like the main window: the maximum-radius field (1..10000) and a
// default button that takes the focus when pressed.
class SpinEditTest : public ::testing::Test {
protected:
    // Leaves the fixture's tests with the text 10, the bounds 1 to 10000, a French decimal comma
    // and the focus in the field. A fatal failure here makes gtest skip the test body.
    void SetUp() override
    {
        // Places of the main window's maximum field and print button.
        window.resize(453, 340);
        // Parents are set before show(), since a child added to a visible window stays hidden
        // until it is shown itself.
        field->setParent(&window);
        field->setGeometry(112, 80, 121, 22);
        button->setParent(&window);
        button->setGeometry(336, 224, 75, 25);
        button->setDefault(true);
        field->setLocale(QLocale(QLocale::French, QLocale::France));
        field->setMinValue(1);
        field->setMaxValue(10000);
        field->setValue(10);
        window.show();
        // hasFocus() holds only in the active window, and activation arrives through the event
        // loop, so wait for it before giving the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
    }

    // What the user sees as the text becomes: select all, then type.
    void typeOver(const QString &keys)
    {
        // The first key replaces the selection; without it the keys would go in beside the text
        // already there.
        field->selectAll();
        QTest::keyClicks(field, keys);
    }

    // Finds an arrow by its place in the field, so the arrows must be visible child widgets at the
    // right edge. With the 121 by 22 field of SetUp the probe points are (117, 4) for up and (117,
    // 17) for down.
    QWidget *arrow(bool up) const
    {
        const int x = field->width() - 4;
        QWidget *found = field->childAt(x, up ? 4 : field->height() - 5);
        EXPECT_NE(found, nullptr);
        return found;
    }

    // Sends a press and a release straight to the arrow's widget, in that widget's own
    // coordinates. The release follows at once, so a click gives one step and no repeat.
    void clickArrow(bool up) const
    {
        QWidget *button = arrow(up);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Owns the field and the button once SetUp has parented them, and deletes them in its
    // destructor; tests must not delete them.
    QDialog window;
    SpinEdit *field = new SpinEdit;
    QPushButton *button = new QPushButton(QStringLiteral("Imprimer"));
};

// ---- Reading the value -------------------------------------------------

struct ValueRow {
    // Becomes the last part of the gtest name, so it must be unique in its table and hold letters,
    // digits and underscores.
    const char *name;
    const char *text;
    int value;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ValueRow. It
// makes a failure show the row's name instead of its raw bytes.
void PrintTo(const ValueRow &row, std::ostream *out) { *out << row.name; }

class SpinEditValue : public SpinEditTest, public ::testing::WithParamInterface<ValueRow> { };

TEST_P(SpinEditValue, ReadsTheTextUnclampedOrMinValue)
{
    field->setText(QString::fromUtf8(GetParam().text));
    // Shows that setText() stores the text as given, so the next check reads the value of exactly
    // this text.
    EXPECT_EQ(field->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(field->value(), GetParam().value);
}

// Text that reads as an int gives that int even outside the bounds: 0 stays 0 and 20000 stays
// 20000. Other text gives the minimum, which is 1 from SetUp. 2147483648 is one past INT_MAX, so
// it falls back to 1 and is not cut to the largest int.
const ValueRow valueRows[] = {
    {"plain", "10", 10},
    {"negative", "-5", -5},
    {"plus_sign", "+7", 7},
    {"leading_zeros", "007", 7},
    {"zero_below_min", "0", 0},
    {"above_max_unclamped", "20000", 20000},
    {"int_max", "2147483647", INT_MAX},
    {"int_min", "-2147483648", INT_MIN},
    {"empty_is_min", "", 1},
    {"lone_minus_is_min", "-", 1},
    {"lone_plus_is_min", "+", 1},
    {"decimal_separator_is_min", ",", 1},
    {"decimal_number_is_min", "1,5", 1},
    {"overflow_is_min", "99999999999", 1},
    {"just_past_int_max_is_min", "2147483648", 1},
    {"just_past_int_min_is_min", "-2147483649", 1},
    {"trailing_sign_is_min", "5-", 1},
    {"double_sign_is_min", "--5", 1},
};
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditValue, ::testing::ValuesIn(valueRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SpinEditTest, ValueReadsTheCurrentMinValue)
{
    field->setText(QString());
    // Raised after the text was emptied: the fallback must be looked up when value() is called,
    // not remembered from setText().
    field->setMinValue(7);
    EXPECT_EQ(field->value(), 7);
}

// Unlike setText(), setValue() brings the number into the bounds before writing it: 20000 becomes
// 10000 and -3 becomes 1.
TEST_F(SpinEditTest, SetValueWritesTheTextClamped)
{
    field->setValue(20000);
    EXPECT_EQ(field->text(), QStringLiteral("10000"));
    field->setValue(-3);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
}

// Uses a bare field without the fixture, so no bounds have been set and any int is accepted.
TEST(SpinEditUnbounded, EqualBoundsClampNothing)
{
    SpinEdit field;
    EXPECT_EQ(field.text(), QStringLiteral("0"));
    field.setValue(-123456);
    EXPECT_EQ(field.value(), -123456);
    field.setValue(INT_MAX);
    // A step up from INT_MAX has no room left, and must stay there instead of wrapping to a
    // negative number.
    field.stepBy(1);
    EXPECT_EQ(field.value(), INT_MAX);
}

// ---- Typing --------------------------------------------------------------

struct TypingRow {
    const char *name;
    QLocale::Language language;
    const char *keys;
    const char *text;
    // One beep is expected for each refused key.
    int beeps;
};

void PrintTo(const TypingRow &row, std::ostream *out) { *out << row.name; }

class SpinEditTyping : public SpinEditTest, public ::testing::WithParamInterface<TypingRow> { };

TEST_P(SpinEditTyping, KeepsOnlyDigitsSignsAndDecimalSeparator)
{
    // Set before typing, because the accepted decimal separator follows the field's locale.
    field->setLocale(QLocale(GetParam().language));
    // A spy counts from its construction, so it has to exist before the first key.
    QSignalSpy beeps(field, &SpinEdit::beeped);
    typeOver(QString::fromUtf8(GetParam().keys));
    EXPECT_EQ(field->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(beeps.count(), GetParam().beeps);
}

const TypingRow typingRows[] = {
    {"digits", QLocale::French, "0123456789", "0123456789", 0},
    {"signs", QLocale::French, "+-", "+-", 0},
    {"french_comma", QLocale::French, "1,5", "1,5", 0},
    {"french_refuses_point", QLocale::French, "1.5", "15", 1},
    {"english_point", QLocale::English, "1.5", "1.5", 0},
    {"english_refuses_comma", QLocale::English, "1,5", "15", 1},
    {"letters", QLocale::French, "1a2Z3", "123", 2},
    {"space_and_symbols", QLocale::French, " 4*/e", "4", 4},
};
INSTANTIATE_TEST_SUITE_P(TypedKeys, SpinEditTyping, ::testing::ValuesIn(typingRows),
                         [](const auto &info) { return std::string(info.param.name); });

// A QDialog clicks its default button on an Enter that its focused child ignores. No click and a
// window still open show that the field consumes both the main and the keypad key.
TEST_F(SpinEditTest, EnterOnlyBeeps)
{
    QSignalSpy beeps(field, &SpinEdit::beeped);
    QSignalSpy defaultButton(button, &QPushButton::clicked);
    QSignalSpy changes(field, &SpinEdit::changed);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(defaultButton.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_TRUE(window.isVisible());
}

// Alt with a letter that no control answers to is no typing: the selected
// number stays, with a beep, as it does for any key that cannot be typed.
TEST_F(SpinEditTest, AltWithALetterLeavesTheSelectedNumber)
{
    QSignalSpy beeps(field, &SpinEdit::beeped);
    QSignalSpy changes(field, &SpinEdit::changed);
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
        // Selected anew on each pass, so that a letter taken as typing would replace the number
        // and show up.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_P, modifiers);
        EXPECT_EQ(field->text(), QStringLiteral("10"));
        EXPECT_EQ(field->selectedText(), QStringLiteral("10"));
    }
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(changes.count(), 0);
}

// Takes 10 apart from both ends: Backspace at the end leaves "1", Delete at the start leaves
// nothing.
TEST_F(SpinEditTest, EditingKeysWorkWithoutBeep)
{
    QSignalSpy beeps(field, &SpinEdit::beeped);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(beeps.count(), 0);
}

// Pasting keeps what could have been typed and beeps once for the rest.
TEST_F(SpinEditTest, PasteKeepsTypeableCharacters)
{
    QSignalSpy beeps(field, &SpinEdit::beeped);
    QSignalSpy changes(field, &SpinEdit::changed);

    // The space and the x are dropped, leaving 250. Two refused characters still make one beep,
    // and the paste counts as one change.
    QGuiApplication::clipboard()->setText(QStringLiteral("2 5x0"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("250"));
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(changes.count(), 1);

    // Nothing typeable: the text stays and no change is reported.
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("250"));
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(changes.count(), 1);

    // Both characters can be typed, so the beep count stays at 2. The number is below the minimum
    // but is not corrected while the field keeps the focus.
    QGuiApplication::clipboard()->setText(QStringLiteral("-7"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("-7"));
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(changes.count(), 2);
}

// ---- Stepping ------------------------------------------------------------

enum class Step { UpKey, DownKey, UpArrow, DownArrow };

struct StepRow {
    const char *name;
    const char *text;
    int increment;
    Step step;
    const char *after;
};

void PrintTo(const StepRow &row, std::ostream *out) { *out << row.name; }

class SpinEditStep : public SpinEditTest, public ::testing::WithParamInterface<StepRow> { };

// Sets the start text with setText(), so a step can begin outside the bounds or from text that is
// no number.
TEST_P(SpinEditStep, StepsByIncrementWithinBounds)
{
    field->setText(QString::fromUtf8(GetParam().text));
    field->setIncrement(GetParam().increment);
    switch (GetParam().step) {
    case Step::UpKey:
        QTest::keyClick(field, Qt::Key_Up);
        break;
    case Step::DownKey:
        QTest::keyClick(field, Qt::Key_Down);
        break;
    case Step::UpArrow:
        clickArrow(true);
        break;
    case Step::DownArrow:
        clickArrow(false);
        break;
    }
    EXPECT_EQ(field->text(), QString::fromUtf8(GetParam().after));
}

// A step reads value(), adds or subtracts the increment, clamps, and writes a plain number. So 3 -
// 5 = -2 gives 1, 20000 - 1 = 19999 gives 10000, and empty text reads as 1 and steps to 2. In the
// last row 10 + INT_MAX does not fit an int, yet the result must be the maximum.
const StepRow stepRows[] = {
    {"up_key", "10", 1, Step::UpKey, "11"},
    {"down_key", "10", 1, Step::DownKey, "9"},
    {"up_key_by_increment", "10", 5, Step::UpKey, "15"},
    {"up_arrow_by_increment", "50", 5, Step::UpArrow, "55"},
    {"down_arrow_by_increment", "50", 5, Step::DownArrow, "45"},
    {"down_clamps_to_min", "3", 5, Step::DownArrow, "1"},
    {"up_clamps_to_max", "9998", 5, Step::UpKey, "10000"},
    {"from_above_max", "20000", 1, Step::DownKey, "10000"},
    {"from_below_min", "-40", 1, Step::UpArrow, "1"},
    {"from_empty_reads_min", "", 1, Step::UpArrow, "2"},
    {"from_lone_sign_reads_min", "-", 1, Step::DownKey, "1"},
    {"normalises_text", "+007", 1, Step::UpKey, "8"},
    {"huge_increment", "10", INT_MAX, Step::UpKey, "10000"},
};
INSTANTIATE_TEST_SUITE_P(Steps, SpinEditStep, ::testing::ValuesIn(stepRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SpinEditTest, ArrowClickTakesTheFocusFromAnotherField)
{
    // Moves the focus away first; the one click must then both bring it back and step from 10 to
    // 11.
    button->setFocus();
    ASSERT_FALSE(field->hasFocus());
    clickArrow(true);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("11"));
}

// A timer the test fires by hand: it records every delay the field asks for.
class ManualTimer final : public galbures::RepeatTimer {
public:
    // Holds one callback at a time: a new start replaces the one still waiting.
    void start(int delayMs, std::function<void()> expired) override
    {
        delays.push_back(delayMs);
        pending = std::move(expired);
    }
    void stop() override { pending = nullptr; }

    // What the event loop does when the delay is up.
    void fire()
    {
        // An empty function means the timer is stopped. The assertion leaves fire() only; the
        // calling test goes on.
        ASSERT_TRUE(pending) << "the timer is not running";
        // Moved out before the call, because the callback may call start() and so assign to
        // pending while it is still running.
        const std::function<void()> expired = std::move(pending);
        // A moved-from std::function has an unspecified state, so it is cleared by hand. This must
        // come before the call, or it would wipe a callback that the call has just set.
        pending = nullptr;
        expired();
    }

    // Delays in the order asked for, including the last one, which may never be fired.
    std::vector<int> delays;
    std::function<void()> pending;
};

// A held arrow steps on the press, again 400 ms later, then every 100 ms,
// and stops on release.
TEST_F(SpinEditTest, HeldArrowRepeatsAfter400MsThenEvery100Ms)
{
    auto owned = std::make_unique<ManualTimer>();
    // The field takes over the timer below, so the test keeps a reference to go on firing and
    // inspecting it.
    ManualTimer &timer = *owned;
    field->setRepeatTimer(std::move(owned));

    QWidget *up = arrow(true);
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    EXPECT_EQ(field->text(), QStringLiteral("11")) << "one step on the press";
    EXPECT_EQ(timer.delays, std::vector<int>{400});
    // Three firings take 11 to 14. Each asks for the next delay, so the list ends with a third 100
    // that has not been fired.
    for (int repeat = 1; repeat <= 3; ++repeat)
        timer.fire();
    EXPECT_EQ(field->text(), QStringLiteral("14"));
    EXPECT_EQ(timer.delays, (std::vector<int>{400, 100, 100, 100}));

    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    EXPECT_FALSE(timer.pending) << "still repeating after the release";
    EXPECT_EQ(field->text(), QStringLiteral("14"));

    // The next press waits the long delay again, downwards too.
    timer.delays.clear();
    // From 14, the press steps to 13 and the one firing to 12.
    QWidget *down = arrow(false);
    QTest::mousePress(down, Qt::LeftButton, {}, down->rect().center());
    timer.fire();
    QTest::mouseRelease(down, Qt::LeftButton, {}, down->rect().center());
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(timer.delays, (std::vector<int>{400, 100}));
    EXPECT_FALSE(timer.pending);
}

// The field's own timer: holding repeats, releasing stops.
TEST_F(SpinEditTest, HeldArrowRepeatsOnTheEventLoop)
{
    QWidget *up = arrow(true);
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    // The press gives 11, the first repeat 12 and the second 13, after about 500 ms. The 5000 ms
    // limit leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->value() >= 13; }, 5000));
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    const int released = field->value();
    // Three repeat periods of 100 ms, long enough for a timer still running to show itself.
    QTest::qWait(300);
    EXPECT_EQ(field->value(), released) << "steps after release";
}

// ---- Leaving the field ---------------------------------------------------

struct LeaveRow {
    const char *name;
    // Sent as key clicks, so it must hold only characters that the French field accepts.
    const char *typed;
    const char *after;
};

void PrintTo(const LeaveRow &row, std::ostream *out) { *out << row.name; }

class SpinEditLeave : public SpinEditTest, public ::testing::WithParamInterface<LeaveRow> { };

TEST_P(SpinEditLeave, RewritesNumbersOutsideTheBounds)
{
    typeOver(QString::fromUtf8(GetParam().typed));
    QTest::keyClick(field, Qt::Key_Tab);
    // The rewrite hangs on losing the focus, so the text check means nothing unless Tab has moved
    // it.
    ASSERT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QString::fromUtf8(GetParam().after));
}

// Leaving rewrites only text that reads as an int outside the bounds. "+20" lies inside and keeps
// its sign, whereas a step would normalise it. "1,5" and the overflowing number stay as typed,
// although value() reads them as 1.
const LeaveRow leaveRows[] = {
    {"above_max", "20000", "10000"}, {"zero", "0", "1"},
    {"negative", "-5", "1"},         {"at_max", "10000", "10000"},
    {"inside", "500", "500"},        {"inside_with_sign_kept", "+20", "+20"},
    {"lone_minus_kept", "-", "-"},   {"lone_plus_kept", "+", "+"},
    {"decimal_kept", "1,5", "1,5"},  {"overflow_kept", "99999999999", "99999999999"},
};
INSTANTIATE_TEST_SUITE_P(Texts, SpinEditLeave, ::testing::ValuesIn(leaveRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Kept out of the table because typing an empty string would leave the 10 merely selected; Delete
// really empties the field. The text then stays empty while value() gives the minimum.
TEST_F(SpinEditTest, EmptyTextIsKeptOnLeaving)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->value(), 1);
}

// The button takes the focus on the press, so its handler sees the bound.
TEST_F(SpinEditTest, ClickingAButtonRewritesBeforeItsHandler)
{
    QString seenByHandler;
    // The handler writes to a local by reference, so the click has to come before this test
    // returns.
    QObject::connect(button, &QPushButton::clicked, field, [&] { seenByHandler = field->text(); });
    typeOver(QStringLiteral("20000"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(seenByHandler, QStringLiteral("10000"));
}

// ---- The change signal ---------------------------------------------------

TEST_F(SpinEditTest, ChangedFiresOncePerActualChange)
{
    // One spy runs through the whole test, so the counts below are running totals.
    QSignalSpy changes(field, &SpinEdit::changed);
    typeOver(QStringLiteral("20000"));
    EXPECT_EQ(changes.count(), 5) << "one per typed character, the first replacing the selection";
    EXPECT_EQ(field->value(), 20000) << "unclamped while typing";

    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(changes.count(), 5) << "refused key";

    // Leaving turns 20000 into 10000, which is one more change.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(changes.count(), 6) << "rewrite on leaving";
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(changes.count(), 6) << "leaving within the bounds";

    // The text is at the maximum: 10001 is clamped back to 10000, the text is the same, and no
    // signal is due.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(changes.count(), 6) << "stepping at the bound leaves the text";
    // The key gives 9999 and the arrow 9998, which takes the total from 6 to 8.
    QTest::keyClick(field, Qt::Key_Down);
    clickArrow(false);
    EXPECT_EQ(changes.count(), 8) << "key and arrow steps";
    EXPECT_EQ(field->text(), QStringLiteral("9998"));
}

} // namespace
