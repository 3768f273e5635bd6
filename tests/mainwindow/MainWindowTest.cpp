// The main window driven as a user drives it, key and mouse clicks on its
// own widgets, on the offscreen platform. Prints go to a PDF file through
// the real printer layer; what they put on paper is read back with
// pdftotext.

#include "MessageBoxNotice.h"
#include "PdfFilePrintDestination.h"
#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "RunTool.h"
#include "SetUpDriving.h"
#include "WindowDriving.h"
#include "WindowFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

// Tests compare this text for equality with what the notice records, accents and spacing included,
// so a change to the window's wording must be made here too. The plain message box test borrows it
// as sample text.
const char *const kExchangeMessage =
    "Le maximum étant inférieur au minimum, le maximum et le minimum seront inversés !";

// One printed label, as pdftotext reads it back.
struct Label {
    int radius;
    QString unit;
    // Lets whole lists of labels be compared at once, by EXPECT_EQ on vectors and by std::equal.
    bool operator==(const Label &other) const
    {
        return radius == other.radius && unit == other.unit;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace.
// Without it a failed comparison would show raw bytes instead of the label's wording.
void PrintTo(const Label &label, std::ostream *os)
{
    *os << "Rayon = " << label.radius << ' ' << label.unit.toStdString();
}

// Builds the expected labels from the top of the page down, starting exactly at `largest`.
// LabelsFrom(95, 15, 20, "mm") gives 95, 75, 55, 35 and 15. `smallest` appears only when the steps
// land on it, and `step` must be positive or the loop would not end.
std::vector<Label> LabelsFrom(int largest, int smallest, int step, const char *unit)
{
    std::vector<Label> labels;
    for (int r = largest; r >= smallest; r -= step)
        labels.push_back({r, QString::fromLatin1(unit)});
    return labels;
}

// The labels of a PDF's first page, top to bottom.
std::vector<Label> PrintedLabels(const QString &pdf)
{
    // "-l 1" stops after the first page and the final "-" sends the text to standard output
    // instead of a file. GALBURES_PDFTOTEXT has to expand to a string literal, the one thing
    // QStringLiteral accepts.
    const QString text = QString::fromUtf8(
        RunTool(QStringLiteral(GALBURES_PDFTOTEXT),
                {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}, 30000));
    // Compiled once and shared by the calls. Text on the page that does not have this exact form,
    // such as a label in another unit, is passed over and shows up as a shorter list.
    static const QRegularExpression label(QStringLiteral("Rayon = (\\d+) (cm|mm)"));
    std::vector<Label> labels;
    for (const QRegularExpressionMatch &m : label.globalMatch(text))
        labels.push_back({m.captured(1).toInt(), m.captured(2)});
    return labels;
}

// The first page's size in points, as its MediaBox gives it.
QSizeF PdfPageSize(const QString &pdf)
{
    // The size is searched for in the raw bytes of the file, so this works for a PDF whose page
    // dictionary is written uncompressed. Without a match the captures are empty and the size
    // comes back as 0 x 0, after a recorded failure.
    QFile file(pdf);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << pdf.toStdString();
    // Accepts a box that starts at 0 0, with whole or decimal sizes and optional spaces inside the
    // brackets. The first such box in the file is the one used.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox \\[\\s*0 0 ([\\d.]+) ([\\d.]+)\\s*\\]"));
    // Latin-1 turns each byte into one character, so the binary streams in the file cannot upset
    // the decoding.
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(file.readAll()));
    EXPECT_TRUE(m.hasMatch()) << "no MediaBox in " << pdf.toStdString();
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Gives a test its own shown window, wired to a real Printer that writes into a temporary folder
// and to a notice that records messages instead of opening a box. Tests act through the widgets,
// then read the result from the fields, `sheet`, `notice` and the PDF.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which matters here because
        // `pdf` is a path inside this folder.
        ASSERT_TRUE(dir.isValid());
        printer.setDestination(PdfDestination(pdf));
        form.show();
        // Keyboard focus exists only in an active window. Typing before this point would find no
        // focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    static PrintDestination PdfDestination(const QString &file)
    {
        // A4 upright with a null margin on the four sides, so tests that need other paper or
        // margins must choose them explicitly.
        return PdfFilePrintDestination(
            file, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    }

    // Finds a child by object name and class together. A wrong name and a wrong class both give
    // null, with a failure that carries the name.
    template <typename T>
    T *widget(const char *name)
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    SpinEdit *field(const char *name) { return widget<SpinEdit>(name); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }

    // A spin field's two arrows are told apart by the direction they draw. If neither matches, the
    // failure is recorded and null is returned.
    QToolButton *arrow(SpinEdit *spin, Qt::ArrowType direction)
    {
        for (QToolButton *b : spin->findChildren<QToolButton *>())
            if (b->arrowType() == direction)
                return b;
        ADD_FAILURE() << "no arrow on " << spin->objectName().toStdString();
        return nullptr;
    }

    // Click into the field, select all and type: what a user does to
    // replace a value.
    void typeInto(const char *name, const QString &keys)
    {
        // The click lands 5 pixels from the left edge, on the text and away from the arrows. It
        // leaves a cursor rather than a selection, hence Ctrl+A before typing. An empty string
        // would send no key at all, so clearing a field takes an explicit Delete. The keys arrive
        // one by one, so the field passes through intermediate values: typing "20" shows "2"
        // first.
        SpinEdit *spin = field(name);
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
        ASSERT_TRUE(spin->hasFocus()) << name;
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        if (keys.isEmpty())
            QTest::keyClick(spin, Qt::Key_Delete);
        else
            QTest::keyClicks(spin, keys);
    }

    // Returns a readable placeholder when nothing has focus, so that a failed comparison says so
    // instead of dereferencing null.
    QString focusName() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    }

    // The order of these members matters. `pdf` is computed from `dir`, and `form` is built on
    // `printer`, `sheet` and `notice`, so it must be declared after them and is destroyed before
    // them.
    QTemporaryDir dir;
    // Only a name at this stage: nothing creates the file until something prints, and several
    // tests rely on its absence as proof that nothing was printed.
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
};

// ---- Start state and the linked step --------------------------------------

TEST_F(MainWindowTest, OpensWithTheDefaultsAndTheMinimumSelected)
{
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("10"));
    EXPECT_EQ(field("SpinEdit2")->text(), QStringLiteral("50"));
    EXPECT_EQ(field("SpinEdit3")->text(), QStringLiteral("1"));
    EXPECT_TRUE(widget<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_EQ(focusName(), QStringLiteral("SpinEdit1"));
    // The text is selected as well as focused, so a user can type a new minimum straight away
    // without clearing the old one.
    EXPECT_EQ(field("SpinEdit1")->selectedText(), QStringLiteral("10"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Galbures"));

    // The arrows, buttons and keys, step by 1.
    Click(arrow(field("SpinEdit1"), Qt::UpArrow));
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("11"));
    // Two presses from 11 give 9, which shows that keys and arrow buttons work on the same value.
    QTest::keyClick(field("SpinEdit1"), Qt::Key_Down);
    QTest::keyClick(field("SpinEdit1"), Qt::Key_Down);
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("9"));
    Click(arrow(field("SpinEdit2"), Qt::DownArrow));
    EXPECT_EQ(field("SpinEdit2")->text(), QStringLiteral("49"));
}

TEST_F(MainWindowTest, TheStepFieldSetsTheStepOfTheRadiusArrows)
{
    // With a step of 5 the minimum goes from 10 to 15 and the maximum from 50 to 55. Two Down keys
    // then bring the maximum to 45, so both radius fields follow the one step field.
    typeInto("SpinEdit3", QStringLiteral("5"));
    Click(arrow(field("SpinEdit1"), Qt::UpArrow));
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("15"));
    Click(arrow(field("SpinEdit2"), Qt::UpArrow));
    EXPECT_EQ(field("SpinEdit2")->text(), QStringLiteral("55"));
    QTest::keyClick(field("SpinEdit2"), Qt::Key_Down);
    QTest::keyClick(field("SpinEdit2"), Qt::Key_Down);
    EXPECT_EQ(field("SpinEdit2")->text(), QStringLiteral("45"));

    // Every change counts, not only the first: 12 while typing "12".
    typeInto("SpinEdit3", QStringLiteral("12"));
    // Typing "12" over "5" makes the step 1, then 12. From 15 one step down gives 3; had the
    // window stopped listening after the first digit, it would give 14.
    Click(arrow(field("SpinEdit1"), Qt::DownArrow));
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("3"));
}

// Every change of the step field's value sets the radius arrows' step, not
// only typing: its own arrows and keys, and the rewrite on leaving it.
class MainWindowStepLink;

// The row's function takes the fixture, and the fixture is parameterised by the row. The forward
// declaration above breaks that circle, since a reference to an incomplete type is enough here.
struct StepLinkRow {
    const char *name;
    std::function<void(MainWindowStepLink &)> changeTheStep;
    const char *stepAfter;
    const char *radiusField; // whose up arrow is clicked next
    const char *radiusAfter;
};

// Gives the row's name in failure messages and test listings; the std::function inside has no
// useful printed form.
void PrintTo(const StepLinkRow &row, std::ostream *os) { *os << row.name; }

// The helpers are public because the rows' lambdas, which are not members of the class, call them
// on the running test.
class MainWindowStepLink : public MainWindowTest,
                           public ::testing::WithParamInterface<StepLinkRow> {
public:
    void clickStepArrow(Qt::ArrowType direction) { Click(arrow(field("SpinEdit3"), direction)); }
    // The click comes first so that the field holds the focus when the key arrives, as it would
    // for a user.
    void pressStepKey(Qt::Key key)
    {
        SpinEdit *step = field("SpinEdit3");
        QTest::mouseClick(step, Qt::LeftButton, {}, QPoint(5, step->height() / 2));
        QTest::keyClick(step, key);
    }
    // Tab takes the focus out of the field, which triggers the rewriting of an out-of-range value.
    // Typing alone would leave the text as typed.
    void typeStepThenLeave(const char *keys)
    {
        typeInto("SpinEdit3", QString::fromLatin1(keys));
        QTest::keyClick(field("SpinEdit3"), Qt::Key_Tab);
    }
};

// Checks both ends of the link: the text the step field ends with, then the distance one click
// moves a radius field that still has its opening value of 10 or 50.
TEST_P(MainWindowStepLink, RadiusArrowsStepByTheStepFieldsValue)
{
    const StepLinkRow &row = GetParam();
    row.changeTheStep(*this);
    EXPECT_EQ(field("SpinEdit3")->text(), QString::fromLatin1(row.stepAfter));
    Click(arrow(field(row.radiusField), Qt::UpArrow));
    EXPECT_EQ(field(row.radiusField)->text(), QString::fromLatin1(row.radiusAfter));
}

// The radius expected is the opening value plus the new step: 10 + 2 = 12, 50 + 2 = 52, and 10 + 6
// = 16 after 7 is lowered by one. In the last row 5000 is cut to 1000 and the maximum becomes
// 1050; a link that missed the rewrite would give 5050.
INSTANTIATE_TEST_SUITE_P(
    StepChanges, MainWindowStepLink,
    ::testing::Values(StepLinkRow{"StepUpArrow",
                                  [](MainWindowStepLink &t) { t.clickStepArrow(Qt::UpArrow); }, "2",
                                  "SpinEdit1", "12"},
                      StepLinkRow{"StepUpKey",
                                  [](MainWindowStepLink &t) { t.pressStepKey(Qt::Key_Up); }, "2",
                                  "SpinEdit2", "52"},
                      StepLinkRow{"StepDownArrowFromSeven",
                                  [](MainWindowStepLink &t) {
                                      t.typeStepThenLeave("7");
                                      // The step field's own arrows move by 1 whatever step it
                                      // holds, so 7 becomes 6 and not 0.
                                      t.clickStepArrow(Qt::DownArrow);
                                  },
                                  "6", "SpinEdit1", "16"},
                      // Typed 5000, the step is 5000 until the field is left and
                      // rewritten to its bound.
                      StepLinkRow{"TypedAboveTheBoundThenLeft",
                                  [](MainWindowStepLink &t) { t.typeStepThenLeave("5000"); },
                                  "1000", "SpinEdit2", "1050"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Keyboard ------------------------------------------------------------

TEST_F(MainWindowTest, EnterInAnyFieldOnlyBeeps)
{
    for (const char *name : {"SpinEdit1", "SpinEdit2", "SpinEdit3"}) {
        SCOPED_TRACE(name);
        SpinEdit *spin = field(name);
        // Click before creating the spies and taking the text, so that nothing caused by entering
        // the field is counted.
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
        const QString before = spin->text();
        QSignalSpy beeps(spin, &SpinEdit::beeped);
        QSignalSpy changes(spin, &SpinEdit::changed);
        QTest::keyClick(spin, Qt::Key_Return);
        // Qt gives the keypad's Enter a key code of its own, distinct from Return, so both are
        // sent and one beep is expected for each.
        QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(beeps.count(), 2);
        // No change signal may be sent: a listener such as the step link would otherwise react to
        // a key that altered nothing.
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(spin->text(), before);
        EXPECT_EQ(focusName(), QString::fromLatin1(name));
    }
    EXPECT_TRUE(form.isVisible());
    // Shows that Enter in a field does not reach the print button, which it would if the window
    // had that button as its default.
    EXPECT_FALSE(QFile::exists(pdf)) << "Enter printed";
    EXPECT_TRUE(notice.texts.empty());
}

// Tab from the minimum field round the window, and Shift+Tab back.
std::vector<QString> TabRound(const char *checkedRadio)
{
    // Seven stops, beginning after the minimum field and ending back on it. Only one radio button
    // is listed, since Qt gives a group of exclusive buttons a single tab stop, the checked one.
    return {QStringLiteral("SpinEdit2"), QStringLiteral("Button1"),
            QStringLiteral("Button2"),   QString::fromLatin1(checkedRadio),
            QStringLiteral("Button3"),   QStringLiteral("SpinEdit3"),
            QStringLiteral("SpinEdit1")};
}

TEST_F(MainWindowTest, TabVisitsTheFieldsTheButtonsAndOnlyTheCheckedUnit)
{
    for (const char *checked : {"RadioButton1", "RadioButton2"}) {
        SCOPED_TRACE(checked);
        if (QLatin1String(checked) == QLatin1String("RadioButton2")) {
            Click(widget<QRadioButton>("RadioButton2"));
            ASSERT_TRUE(widget<QRadioButton>("RadioButton2")->isChecked());
            ASSERT_FALSE(widget<QRadioButton>("RadioButton1")->isChecked());
            // Choosing the unit moved the focus to the radio button, so it is brought back to the
            // starting field before the round begins.
            QTest::mouseClick(field("SpinEdit1"), Qt::LeftButton, {}, QPoint(5, 5));
        }
        ASSERT_EQ(focusName(), QStringLiteral("SpinEdit1"));

        const std::vector<QString> forward = TabRound(checked);
        std::vector<QString> visited;
        for (std::size_t i = 0; i < forward.size(); ++i) {
            // The key is sent to whichever widget holds the focus at that moment, because each
            // press moves it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(focusName());
        }
        EXPECT_EQ(visited, forward);

        // The way back is the forward list reversed without its last entry, the start itself,
        // which is then added at the end. It reads SpinEdit3, Button3, the radio button, Button2,
        // Button1, SpinEdit2, SpinEdit1.
        std::vector<QString> backward(forward.rbegin() + 1, forward.rend());
        backward.push_back(QStringLiteral("SpinEdit1"));
        visited.clear();
        for (std::size_t i = 0; i < backward.size(); ++i) {
            // Qt reports Shift+Tab as the separate key Backtab with Shift held, so a plain Tab
            // with Shift would not imitate the keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            visited.push_back(focusName());
        }
        EXPECT_EQ(visited, backward);
    }
}

// ---- Printing from the window ----------------------------------------------

struct Edit {
    // The same pair serves two purposes in a PrintRow: in `edits` it is what to type, in
    // `fieldsAfter` the text the field must show.
    const char *field;
    const char *keys; // replaces the field's text; empty clears it
};

// One print from the window. What the fields show, what the sheet holds and what lands on paper
// are listed apart because they can differ, as when the radii are reversed.
struct PrintRow {
    const char *name;
    std::vector<Edit> edits;
    bool millimetres;
    std::vector<Edit> fieldsAfter;     // texts the fields show once printed
    std::int32_t minRadius, maxRadius; // what the print command read
    std::vector<Label> labels;         // largest first
    bool cutAtBottom;                  // only the first labels fit the page
    std::vector<std::string> notices;
};

// Keeps failure messages to the row's name instead of a dump of its lists, one of which runs to
// thousands of labels.
void PrintTo(const PrintRow &row, std::ostream *os) { *os << row.name; }

class MainWindowPrint : public MainWindowTest, public ::testing::WithParamInterface<PrintRow> { };

TEST_P(MainWindowPrint, ClickingImprimerPrintsWhatTheFieldsSay)
{
    const PrintRow &row = GetParam();
    // The edits are typed in the order listed, and a field may appear twice: one row types a step
    // of 4 and later clears it.
    for (const Edit &edit : row.edits)
        typeInto(edit.field, QString::fromUtf8(edit.keys));
    if (row.millimetres)
        Click(widget<QRadioButton>("RadioButton2"));

    // The click moves the focus to the button, so the field typed last is left, and brought within
    // its range, before the print runs.
    Click(button("Button1"));

    for (const Edit &after : row.fieldsAfter)
        EXPECT_EQ(field(after.field)->text(), QString::fromUtf8(after.keys)) << after.field;
    // The whole list is compared, so a message that should not have appeared fails the row as
    // surely as an absent one.
    EXPECT_EQ(notice.texts, row.notices);
    EXPECT_EQ(sheet.MinRadius, row.minRadius);
    EXPECT_EQ(sheet.MaxRadius, row.maxRadius);
    // Fatal, because there would be nothing for pdftotext to read.
    ASSERT_TRUE(QFile::exists(pdf));
    std::vector<Label> printed = PrintedLabels(pdf);
    // When the page is too short for the list, the number of labels that fit is not fixed here.
    // The labels must be the first ones in order, at least 20, so that a nearly blank page does
    // not pass, and fewer than the full list, so that the page was really cut. The upper check
    // also keeps the range below inside the expected list.
    if (row.cutAtBottom) {
        ASSERT_GE(printed.size(), 20u);
        ASSERT_LT(printed.size(), row.labels.size());
        EXPECT_EQ(printed,
                  std::vector<Label>(row.labels.begin(), row.labels.begin() + printed.size()));
    } else {
        EXPECT_EQ(printed, row.labels);
    }
}

// Three rows need a word. From 15 by 20 the radii are 15, 35, 55, 75 and 95: the last goes past
// the maximum of 90, since 75 falls short of it. A typed minimum of 0 is raised to the lower bound
// 1, without a notice. A step of 4 that is then cleared prints every radius from 20 to 10, so an
// empty field counts as 1 and not as the last number it held.
INSTANTIATE_TEST_SUITE_P(
    PrintedFields, MainWindowPrint,
    ::testing::Values(PrintRow{"Defaults",
                               {},
                               false,
                               {{"SpinEdit1", "10"}, {"SpinEdit2", "50"}, {"SpinEdit3", "1"}},
                               10,
                               50,
                               LabelsFrom(50, 10, 1, "cm"),
                               false,
                               {}},
                      // The field is rewritten to its bound on leaving it, before the
                      // command reads it.
                      PrintRow{"MaximumAboveTheRangeBecomes10000",
                               {{"SpinEdit2", "20000"}},
                               false,
                               {{"SpinEdit2", "10000"}},
                               10,
                               10000,
                               LabelsFrom(10000, 10, 1, "cm"),
                               true,
                               {}},
                      PrintRow{"ZeroMinimumPrintsFromOneWithNoMessage",
                               {{"SpinEdit2", "20"}, {"SpinEdit1", "0"}},
                               false,
                               {{"SpinEdit1", "1"}},
                               1,
                               20,
                               LabelsFrom(20, 1, 1, "cm"),
                               false,
                               {}},
                      PrintRow{"EmptiedStepStaysEmptyAndStepsBy1",
                               {{"SpinEdit3", "4"}, {"SpinEdit2", "20"}, {"SpinEdit3", ""}},
                               false,
                               {{"SpinEdit3", ""}},
                               10,
                               20,
                               LabelsFrom(20, 10, 1, "cm"),
                               false,
                               {}},
                      PrintRow{"StepOf5",
                               {{"SpinEdit3", "5"}},
                               false,
                               {},
                               10,
                               50,
                               LabelsFrom(50, 10, 5, "cm"),
                               false,
                               {}},
                      PrintRow{"Millimetres",
                               {{"SpinEdit1", "15"}, {"SpinEdit2", "90"}, {"SpinEdit3", "20"}},
                               true,
                               {},
                               15,
                               90,
                               LabelsFrom(95, 15, 20, "mm"),
                               false,
                               {}},
                      // The fields keep their reversed values; only the sheet is in order.
                      PrintRow{"ReversedRadiiAreExchanged",
                               {{"SpinEdit1", "50"}, {"SpinEdit2", "10"}},
                               false,
                               {{"SpinEdit1", "50"}, {"SpinEdit2", "10"}},
                               10,
                               50,
                               LabelsFrom(50, 10, 1, "cm"),
                               false,
                               {kExchangeMessage}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ReversedRadiiGiveTheMessageAtEveryPrint)
{
    typeInto("SpinEdit1", QStringLiteral("50"));
    typeInto("SpinEdit2", QStringLiteral("10"));
    Click(button("Button1"));
    // The first print leaves 50 and 10 in the fields, so the second finds them reversed again and
    // must give the message again.
    Click(button("Button1"));
    EXPECT_EQ(notice.texts, (std::vector<std::string>{kExchangeMessage, kExchangeMessage}));
}

// ---- Message boxes -----------------------------------------------------------

struct BoxSeen {
    // The icon starts as NoIcon, which is also what the plain box shows, so it cannot prove by
    // itself that a box came up. The title and the text, empty until then, can.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Records the next message box and answers it with `key`.
void AnswerNextBox(BoxSeen &seen, Qt::Key key)
{
    // Must be called before the action that opens the box. The handler runs after this function
    // has returned: `key` is therefore copied, while `seen` is held by reference and must outlive
    // the box.
    WhenModalOpens<QMessageBox>([&seen, key](QMessageBox *box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // The ampersands that mark underlined letters are taken out, so tests compare the bare
        // words, such as "Oui".
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        // Sent last, because the answer closes the box whose contents were just read.
        QTest::keyClick(box, key);
    });
}

// Types `file` on the set-up dialog's file line and clicks OK, recording
// the question that comes up in `seen` (when given) and answering it with
// `answer`. True when the dialog stayed open; it is then closed.
bool ConfirmFile(QAbstractButton *setUp, const QString &file, BoxSeen *seen = nullptr,
                 Qt::Key answer = Qt::Key_N)
{
    // Filled in by the handler while the dialog is up, and read here after OpenSetUp returns.
    bool stayedOpen = false;
    const bool opened = OpenSetUp(setUp, [&](const SetUpForm &form) {
        ReplaceText(form.file(), file);
        // Armed just before OK is clicked. Without `seen` no answer is prepared, so callers leave
        // it out only where they expect no question.
        if (seen)
            AnswerNextBox(*seen, answer);
        Click(form.ok());
        // A refused file or a "Non" leaves the form on screen, which is how the caller learns of
        // it. The form must then be closed here, or the modal dialog would go on waiting for a
        // user.
        stayedOpen = form.dialog->isVisible();
        if (stayedOpen)
            form.dialog->reject();
    });
    EXPECT_TRUE(opened) << "the set-up dialog did not open";
    return stayedOpen;
}

// Needs no main window: the box is built with no parent, and the parameter is the key that closes
// it.
class MessageBoxKeys : public ::testing::TestWithParam<Qt::Key> { };

TEST_P(MessageBoxKeys, PlainBoxClosesOnItsOneOk)
{
    BoxSeen seen;
    // Prepared before alert(), which shows a modal box and would otherwise wait for an answer.
    AnswerNextBox(seen, GetParam());
    MessageBoxNotice(nullptr).alert(kExchangeMessage);
    EXPECT_EQ(seen.title, QStringLiteral("Galbures"));
    EXPECT_EQ(seen.text, QString::fromUtf8(kExchangeMessage));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    // A single button means that Escape has nothing else to choose, so both keys must end in the
    // same way.
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

INSTANTIATE_TEST_SUITE_P(BoxKeys, MessageBoxKeys, ::testing::Values(Qt::Key_Return, Qt::Key_Escape),
                         [](const auto &info) {
                             // Any key other than Return is named "Escape" here. A third key needs
                             // a name of its own, because GoogleTest refuses two tests with the
                             // same name in a suite.
                             return info.param == Qt::Key_Return ? std::string("Enter")
                                                                 : std::string("Escape");
                         });

// `message` is the error's text as raised and `shown` what the box must display.
struct EscapedErrorRow {
    const char *name;
    const char *message;
    const char *shown;
};

void PrintTo(const EscapedErrorRow &row, std::ostream *os) { *os << row.name; }

class EscapedError : public ::testing::TestWithParam<EscapedErrorRow> { };

TEST_P(EscapedError, ShowsTheErrorBoxWithAFullStopAfterALetter)
{
    BoxSeen seen;
    AnswerNextBox(seen, Qt::Key_Return);
    // An error is shown with the critical icon, unlike the plain notice above, which has none.
    ShowEscapedError(nullptr, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(seen.title, QStringLiteral("Galbures"));
    EXPECT_EQ(seen.text, QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons.size(), 1);
}

// A full stop is added after a letter, a digit or a closing quote, and not after a full stop or an
// exclamation mark: "Code 4" becomes "Code 4." while "Erreur !" stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Messages, EscapedError,
    ::testing::Values(EscapedErrorRow{"EndsInALetter", "Impression en cours",
                                      "Impression en cours."},
                      EscapedErrorRow{"EndsInAFullStop", "Fin.", "Fin."},
                      EscapedErrorRow{"EndsInAnExclamationMark", "Erreur !", "Erreur !"},
                      EscapedErrorRow{"EndsInADigit", "Code 4", "Code 4."},
                      EscapedErrorRow{"EndsInAClosingQuote", "« galbures »", "« galbures »."}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Printer set-up ----------------------------------------------------------
// The spooler this suite reaches does not answer: the set-up offers only the
// PDF file, as on a machine without printers.

// The part of the page picture that is drawn: a sheet upright or lying.
QRect DrawnPart(const QLabel *picture)
{
    // Takes the smallest rectangle around the pixels that are not fully transparent. The union
    // starts from a null rectangle, so an empty picture gives zero width and height and fails both
    // orientation checks.
    const QImage image = picture->pixmap().toImage();
    QRect drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                drawn |= QRect(x, y, 1, 1);
    return drawn;
}

const QString kLetter = QStringLiteral("Lettre US");
const QString kA4 = QStringLiteral("A4");

// The parameter is true for the "Annuler" button and false for the Escape key.
class CancellingTheSetUp : public MainWindowTest, public ::testing::WithParamInterface<bool> { };

TEST_P(CancellingTheSetUp, ChangesNothing)
{
    const bool byButton = GetParam();
    PrintDestination before = PdfDestination(pdf);
    // Set explicitly so that the form has a definite resolution to show, and so that a lost value
    // would be noticed in the comparison at the end.
    before.resolution = 600;
    printer.setDestination(before);

    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        // Opened on exactly the current destination.
        EXPECT_EQ(form.shown(), (SetUpShown{QStringLiteral("Fichier PDF"), pdf, kA4,
                                            QStringLiteral("600 ppp"), false}));
        // Whatever the user touches is dropped with the form.
        ReplaceText(form.file(), dir.filePath(QStringLiteral("other.pdf")));
        // Paper, orientation and resolution are changed along with the file name, so a form that
        // wrote any of them to the printer before OK would be caught.
        Choose(form.papers(), kLetter);
        Click(form.landscape());
        Choose(form.resolutions(), QStringLiteral("300 ppp"));
        if (byButton)
            Click(form.cancel());
        else
            QTest::keyClick(form.dialog, Qt::Key_Escape);
    }));
    // Compares the destination as a whole with the copy taken beforehand, not just the file name.
    EXPECT_TRUE(SameDestination(printer.destination(), before));
}

INSTANTIATE_TEST_SUITE_P(Ways, CancellingTheSetUp, ::testing::Values(false, true),
                         [](const auto &info) {
                             return std::string(info.param ? "Annuler" : "Escape");
                         });

// The spooler of these tests leads nowhere: the form can only offer the
// file, and says why on "État".
TEST_F(MainWindowTest, TheSetUpSaysOnEtatThatTheSpoolerDoesNotAnswer)
{
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        EXPECT_EQ(form.names()->currentText(), QStringLiteral("Fichier PDF"));
        EXPECT_EQ(form.names()->count(), 1);
        // Visibility is asked relative to the dialog, so the answer concerns the line's own state
        // and not whether the dialog is on screen.
        EXPECT_TRUE(form.state()->isVisibleTo(form.dialog));
        EXPECT_EQ(form.state()->text(), QStringLiteral("Le service d'impression ne répond pas"));
        Click(form.cancel());
    }));
}

TEST_F(MainWindowTest, APdfFileChosenTakesLaterPrintsAndIsShownWhenReopened)
{
    // No printer: the form opens on the PDF file, which needs a name first.
    printer.setDestination(PrintDestination{});
    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        EXPECT_EQ(form.names()->currentText(), QStringLiteral("Fichier PDF"));
        EXPECT_EQ(form.names()->count(), 1);
        // There is no file name yet and so nothing to confirm. The same button is checked again
        // once the form is filled in.
        EXPECT_FALSE(form.ok()->isEnabled());

        // "Parcourir…" asks for a file to save; ".pdf" is added.
        bool browsed = false;
        // Armed before "Parcourir…" is clicked, since the chooser is modal and holds up the click
        // until it closes.
        WhenModalOpens<QFileDialog>([&](QFileDialog *files) {
            browsed = true;
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
            // These are the object names inside Qt's own file dialog. A native platform dialog
            // would not offer them, and the check below then reports it.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *box = files->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            if (!name || !box || box->buttons().isEmpty()) {
                ADD_FAILURE() << "the file dialog's name field or buttons were not found";
                // The chooser must be closed before giving up, or it would stay open and block the
                // rest of the test.
                files->reject();
                return;
            }
            // Set, not typed: typing opens the name completer's list.
            name->setText(dir.filePath(QStringLiteral("chosen")));
            // The accepting button is found by its role, since its text depends on the language
            // and the mode of the dialog.
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    Click(b);
        });
        Click(form.part<QPushButton>("BrowseButton"));
        // Tells a chooser that did not open from one that returned the wrong name, which the next
        // check alone could not.
        EXPECT_TRUE(browsed);
        EXPECT_EQ(form.file()->text(), chosen);

        // The picture is measured before and after the click, so the test sees it turn from taller
        // than wide to wider than tall.
        const QRect upright = DrawnPart(form.part<QLabel>("PagePicture"));
        Click(form.landscape());
        const QRect lying = DrawnPart(form.part<QLabel>("PagePicture"));
        EXPECT_GT(upright.height(), upright.width()) << "the page picture is not upright";
        EXPECT_GT(lying.width(), lying.height()) << "the page picture did not turn";

        // A PDF file's margins: a quarter of an inch unless changed.
        auto *margin = form.part<QComboBox>("FileMarginBox");
        QStringList margins;
        for (int i = 0; i < margin->count(); ++i)
            margins << margin->itemText(i);
        // The texts use a decimal comma and a no-break space before the unit. An ordinary space
        // typed here would look the same and fail.
        EXPECT_EQ(margins,
                  (QStringList{QStringLiteral("0\u00a0mm"), QStringLiteral("3\u00a0mm"),
                               QStringLiteral("5\u00a0mm"), QStringLiteral("6,35\u00a0mm"),
                               QStringLiteral("10\u00a0mm"), QStringLiteral("12,7\u00a0mm")}));
        EXPECT_EQ(margin->currentText(), QStringLiteral("6,35\u00a0mm"));
        Choose(margin, QStringLiteral("12,7\u00a0mm"));

        Choose(form.papers(), kLetter);
        Choose(form.resolutions(), QStringLiteral("300 ppp"));
        EXPECT_TRUE(form.ok()->isEnabled());
        // Confirms with Enter on the dialog instead of a click, so this also covers the key.
        QTest::keyClick(form.dialog, Qt::Key_Return);
    }));

    const PrintDestination &after = printer.destination();
    // Fatal, because the lines below read through the optional.
    ASSERT_TRUE(after.layout.has_value());
    EXPECT_EQ(after.layout->margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));
    EXPECT_EQ(after.kind, PrintDestination::Kind::PdfFile);
    EXPECT_EQ(after.name, chosen);
    ASSERT_TRUE(after.layout.has_value());
    EXPECT_EQ(after.layout->pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(after.layout->orientation(), QPageLayout::Landscape);
    EXPECT_EQ(after.resolution, 300);

    // Copied out while the form is open and compared once it has closed, since the widgets belong
    // to the dialog.
    SetUpShown reopened;
    QString reopenedMargin;
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        reopened = form.shown();
        reopenedMargin = form.part<QComboBox>("FileMarginBox")->currentText();
        form.dialog->reject();
    }));
    EXPECT_EQ(reopened, (SetUpShown{QStringLiteral("Fichier PDF"), chosen, kLetter,
                                    QStringLiteral("300 ppp"), true}));
    EXPECT_EQ(reopenedMargin, QStringLiteral("12,7\u00a0mm"));

    Click(button("Button1"));
    // The streamed message is evaluated only when the check fails, that is when the list is not
    // empty, so front() has an element to return.
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    // 300 dots per inch over 25.4 mm per inch is 11.811023622047244 pixels per millimetre. The
    // comparison is exact, to the last bit of the double.
    EXPECT_EQ(sheet.PixelsPerMm, 11.811023622047244) << "not the chosen 300 ppp";
    // Letter is 8.5 by 11 inches, or 612 by 792 points at 72 per inch. Lying down, the width
    // becomes 792 and the height 612.
    EXPECT_EQ(PdfPageSize(chosen), QSizeF(792, 612)) << "not Letter lying";
    // The shorter page cuts the smallest arcs off.
    const std::vector<Label> printed = PrintedLabels(chosen);
    const std::vector<Label> all = LabelsFrom(50, 10, 1, "cm");
    ASSERT_FALSE(printed.empty());
    // Checked before std::equal, which walks the printed list and would run past the end of `all`
    // if that were the shorter one.
    ASSERT_LE(printed.size(), all.size());
    EXPECT_TRUE(std::equal(printed.begin(), printed.end(), all.begin()));
    // The fixture's usual file is still absent, so the print went to the chosen file alone.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(MainWindowTest, AFileNameTypedWithoutPdfGetsIt)
{
    // The second name already ends in the extension in capitals. It must be recognised whatever
    // its case, and not become "kept.PDF.pdf".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("typed"), QStringLiteral("typed.pdf")},
        {QStringLiteral("kept.PDF"), QStringLiteral("kept.PDF")}};
    for (const auto &[typed, kept] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // Each round starts from the fixture's file, so the second does not open on the name
        // chosen by the first.
        printer.setDestination(PdfDestination(pdf));
        // `typed` comes from a structured binding, which C++17 does not let a lambda capture by
        // default. The init-capture makes an ordinary copy.
        ASSERT_TRUE(OpenSetUp(button("Button2"), [&, typed = typed](const SetUpForm &form) {
            ReplaceText(form.file(), dir.filePath(typed));
            Click(form.ok());
        }));
        EXPECT_EQ(printer.destination().name, dir.filePath(kept));
    }
}

// What OK does with the typed file: refuses it in the form, in French, or
// takes it (asking once before replacing one that is there).
struct TypedFileCase {
    const char *name;
    const char *typed;   // under the test's folder; "~" is the home folder
    const char *refusal; // nullptr: taken; "%1": the folder in the message
    const char *taken;   // the file chosen, under the test's folder
};

void PrintTo(const TypedFileCase &c, std::ostream *os) { *os << c.name; }

// Adds a real subfolder and a home folder of its own, so that typed names can lead to a folder, to
// nothing, or through "~" into the test's folder.
class TypedFile : public MainWindowTest, public ::testing::WithParamInterface<TypedFileCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // "folder" is created and "absent" is not, which is what the rows with those names depend
        // on.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder")));
        m_home = qgetenv("HOME");
        // With HOME pointing at the temporary folder, "~/gauge" can be checked against a known
        // path and nothing touches the user's real home.
        qputenv("HOME", QFile::encodeName(dir.path()));
    }
    // The environment belongs to the whole process, so the former value must be put back for the
    // tests that follow.
    void TearDown() override { qputenv("HOME", m_home); }
    QByteArray m_home;
};

TEST_P(TypedFile, IsCheckedWhenTheFormIsConfirmed)
{
    const TypedFileCase &c = GetParam();
    QString typed = QString::fromUtf8(c.typed);
    // A name starting with "~" is typed as it stands, since expanding it is the form's job. Other
    // names are made absolute under the test's folder.
    if (!typed.startsWith(QLatin1Char('~')))
        typed = dir.filePath(typed);
    const PrintDestination before = printer.destination();
    bool stayedOpen = false;
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        ReplaceText(form.file(), typed);
        Click(form.ok());
        stayedOpen = form.dialog->isVisible();
        if (stayedOpen)
            form.dialog->reject();
    }));
    // The accepted case ends here: the form closed by itself, gave no message, and the printer
    // holds the expanded name with its extension.
    if (!c.refusal) {
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
        EXPECT_EQ(printer.destination().name, dir.filePath(QString::fromUtf8(c.taken)));
        return;
    }
    EXPECT_TRUE(stayedOpen) << "the form took a file it cannot write";
    // Fatal, because the next check reads the first message.
    ASSERT_EQ(notice.texts.size(), 1u);
    // For a refused row `taken` is the folder the message must name. "folder/" is reported without
    // its slash, the same as "folder".
    EXPECT_EQ(QString::fromStdString(notice.texts.front()),
              QString::fromUtf8(c.refusal).arg(dir.filePath(QString::fromUtf8(c.taken))));
    // A refusal must leave the printer as it was, even after the form has been open and edited.
    EXPECT_TRUE(SameDestination(printer.destination(), before));
}

INSTANTIATE_TEST_SUITE_P(
    SetUp, TypedFile,
    ::testing::Values(
        TypedFileCase{
            "AFolder", "folder",
            "«\u00a0%1\u00a0» est un dossier\u00a0: donnez le nom du fichier PDF à écrire.",
            "folder"},
        TypedFileCase{
            "AFolderWithItsSlash", "folder/",
            "«\u00a0%1\u00a0» est un dossier\u00a0: donnez le nom du fichier PDF à écrire.",
            "folder"},
        TypedFileCase{"AMissingFolder", "absent/gauge.pdf",
                      "Le dossier «\u00a0%1\u00a0» n'existe pas.", "absent"},
        TypedFileCase{"HomeFolder", "~/gauge", nullptr, "gauge.pdf"},
        TypedFileCase{
            "HomeFolderItself", "~",
            "«\u00a0%1\u00a0» est un dossier\u00a0: donnez le nom du fichier PDF à écrire.", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A file that is there is replaced only once the user says so, and asked
// about once: not again when the chooser has asked, nor for the file
// already chosen.
TEST_F(MainWindowTest, ReplacingAFileIsAskedOnce)
{
    // The file has to be there before the form opens, for there to be something to replace.
    const QString existing = dir.filePath(QStringLiteral("earlier.pdf"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    // N and O answer "Non" and "Oui". The refusal has to come first: after "Oui" the file is the
    // current destination, and the form no longer asks about it.
    for (const Qt::Key answer : {Qt::Key_N, Qt::Key_O}) {
        BoxSeen seen;
        const bool stayedOpen = ConfirmFile(button("Button2"), existing, &seen, answer);
        EXPECT_EQ(seen.text, QStringLiteral("Le fichier «\u00a0%1\u00a0» existe déjà.\n"
                                            "Voulez-vous le remplacer\u00a0?")
                                 .arg(existing));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("Oui"), QStringLiteral("Non")}));
        EXPECT_EQ(stayedOpen, answer == Qt::Key_N);
        // After "Non" the printer keeps its former file, and after "Oui" it takes the existing
        // one.
        EXPECT_EQ(printer.destination().name, answer == Qt::Key_N ? pdf : existing);
    }

    // Chosen already: OK asks nothing.
    bool asked = false;
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        EXPECT_EQ(form.file()->text(), existing);
        // Closes a question if one comes up.
        QTimer::singleShot(0, form.dialog, [&asked] {
            // Looks for a box instead of expecting one. An unexpected question would wait for an
            // answer, so it is noted and dismissed, and the test fails by its checks rather than
            // by hanging.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = true;
                box->reject();
            }
        });
        Click(form.ok());
        if (form.dialog->isVisible())
            form.dialog->reject();
    }));
    // Lets the zero-length timer run if no event loop has done so yet, so that `asked` is read
    // after the look-out.
    QTest::qWait(20);
    EXPECT_FALSE(asked);
    EXPECT_EQ(printer.destination().name, existing);
}

// A link typed as the file: OK asks about the file it leads to, which is
// then the file written; a link leading nowhere is refused, and neither is
// written through.
TEST_F(MainWindowTest, ALinkIsAskedAboutByItsTargetAndOneLeadingNowhereIsRefused)
{
    // The target has a different extension from the link, which makes it plain in the message and
    // in the destination which of the two was taken.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const QByteArray notes = "notes that only a yes may replace\n";
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(notes);
    }
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    // QFile::link takes the target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(victim, link));
    // "Non" comes first again, since accepting changes the current destination.
    for (const Qt::Key answer : {Qt::Key_N, Qt::Key_O}) {
        BoxSeen seen;
        const bool stayedOpen = ConfirmFile(button("Button2"), link, &seen, answer);
        EXPECT_EQ(seen.text, QStringLiteral("«\u00a0%1\u00a0» est un lien vers le fichier "
                                            "«\u00a0%2\u00a0», qui existe déjà.\n"
                                            "Voulez-vous remplacer «\u00a0%2\u00a0»\u00a0?")
                                 .arg(link, victim));
        EXPECT_EQ(stayedOpen, answer == Qt::Key_N);
        // After "Oui" the destination is the target's own path and not the link's, so what was
        // named in the question is what will be written.
        EXPECT_EQ(printer.destination().name, answer == Qt::Key_N ? pdf : victim);
        QFile kept(victim);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Agreeing only chooses the file. Its contents must be intact after either answer, because
        // writing is left to a print.
        EXPECT_EQ(kept.readAll(), notes) << "written before any print";
    }

    const QString dangling = dir.filePath(QStringLiteral("dangling.pdf"));
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.txt"));
    ASSERT_TRUE(QFile::link(nowhere, dangling));
    // Taken afresh: by now the destination is the target accepted above, no longer the fixture's
    // file.
    const PrintDestination before = printer.destination();
    // No answer is prepared, since this link must be refused by a notice and not by a question.
    // True means that the form stayed open.
    EXPECT_TRUE(ConfirmFile(button("Button2"), dangling));
    ASSERT_EQ(notice.texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(notice.texts.front()),
              QStringLiteral("«\u00a0%1\u00a0» est un lien vers «\u00a0%2\u00a0», qui n'existe "
                             "pas\u00a0: donnez le nom du fichier PDF à écrire.")
                  .arg(dangling, nowhere));
    EXPECT_TRUE(SameDestination(printer.destination(), before));
    // Asks about the target itself, to show that checking the link did not create the file it
    // points to.
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// The chooser asks before taking a file that is there; OK then asks no more.
TEST_F(MainWindowTest, AFileTheChooserAskedAboutIsNotAskedAgain)
{
    const QString existing = dir.filePath(QStringLiteral("earlier.pdf"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Counts the chooser's question and any later one together, so that exactly 1 means it was
    // asked once, in the chooser.
    int questions = 0;
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        WhenModalOpens<QFileDialog>([&](QFileDialog *files) {
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *box = files->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            if (!name || !box) {
                ADD_FAILURE() << "the file dialog's name field or buttons were not found";
                files->reject();
                return;
            }
            // Nested inside the chooser's handler and armed before its accept button is clicked,
            // because the question opens on top of the chooser.
            WhenModalOpens<QMessageBox>([&](QMessageBox *question) {
                ++questions;
                // The button is picked by its standard role of Yes, so the test does not depend on
                // the language of Qt's own question.
                question->button(QMessageBox::Yes)->click();
            });
            name->setText(existing);
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    Click(b);
        });
        Click(form.part<QPushButton>("BrowseButton"));
        EXPECT_EQ(form.file()->text(), existing);
        // A second question would be answered by nobody and keep the form up.
        QTimer::singleShot(0, form.dialog, [&questions] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++questions;
                box->reject();
            }
        });
        Click(form.ok());
        if (form.dialog->isVisible())
            form.dialog->reject();
    }));
    // Gives the look-out timer a chance to run before the count is read.
    QTest::qWait(20);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(printer.destination().name, existing);
}

TEST_F(MainWindowTest, ConfirmingTheSetUpDuringAJobShowsImpressionEnCours)
{
    const PrintDestination before = printer.destination();
    // Opens a document and leaves it open, so that the printer is busy while the set-up is
    // confirmed.
    printer.beginDocument(printer.takePageSetup());
    BoxSeen seen;
    // Armed before the set-up opens, because the error box comes as a result of its OK.
    AnswerNextBox(seen, Qt::Key_Return);
    ASSERT_TRUE(OpenSetUp(button("Button2"), [&](const SetUpForm &form) {
        // A real change of paper, so that the comparison below would show it if the busy printer
        // had taken the new set-up.
        Choose(form.papers(), kLetter);
        Click(form.ok());
    }));
    EXPECT_EQ(seen.text, QStringLiteral("Impression en cours."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_TRUE(SameDestination(printer.destination(), before));
    // Drops the document begun above, which the test has no use for, so the printer is not
    // destroyed in the middle of it.
    printer.abort();
}

// Printers as a test gives them: one queue with two paper sources.
class OneQueue final : public QueueSource {
public:
    std::vector<QueueEntry> queues() override
    {
        return {{QStringLiteral("bureau"), QStringLiteral("Laser du bureau"), true}};
    }
    // Answers the same facts for any name and merely repeats the name back. The defaults for
    // paper, source and resolution are each the second entry, so a form that simply selected the
    // first would be found out.
    QueueFacts facts(const QString &name) override
    {
        QueueFacts facts;
        facts.name = name;
        facts.info = QStringLiteral("Laser du bureau");
        facts.makeAndModel = QStringLiteral("Laser 2000");
        facts.location = QStringLiteral("Couloir");
        // Stopped and refusing jobs are two separate facts. Together they produce both halves of
        // the state line, "Arrêtée, n'accepte pas de travaux".
        facts.state = QueueState::Stopped;
        facts.acceptingJobs = false;
        facts.papers = {
            {QStringLiteral("iso_a4_210x297mm"), QPageSize(QPageSize::A4), QMarginsF(5, 5, 5, 5)},
            {QStringLiteral("na_letter_8.5x11in"), QPageSize(QPageSize::Letter),
             QMarginsF(5, 5, 5, 5)}};
        // An index into `papers`, counted from 0, so 1 is Letter. The default source further down
        // is given by its keyword instead.
        facts.defaultPaper = 1;
        facts.sources = {QStringLiteral("tray-1"), QStringLiteral("manual")};
        facts.defaultSource = QStringLiteral("manual");
        facts.resolutions = {{300, 300}, {600, 600}};
        facts.defaultResolution = 1;
        return facts;
    }
};

// Alt and a control's underlined letter reach it, one letter for each.
TEST(SetUpKeys, EveryControlHasItsOwnMnemonic)
{
    // Declared before the dialog that uses it, so that it is destroyed after it.
    OneQueue queues;
    PrinterSetupDialog dialog(queues, PrintDestination{});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const SetUpForm form(&dialog);
    EXPECT_EQ(form.names()->currentText(), QStringLiteral("Laser du bureau (bureau)"));
    EXPECT_EQ(form.part<QLineEdit>("StateLine")->text(),
              QStringLiteral("Arrêtée, n'accepte pas de travaux"));
    EXPECT_EQ(form.papers()->currentText(), kLetter);
    EXPECT_EQ(form.part<QComboBox>("PaperSourceBox")->currentText(),
              QStringLiteral("Alimentation manuelle"));
    // The box shows a translated text but keeps the queue's own keyword as its data.
    EXPECT_EQ(form.part<QComboBox>("PaperSourceBox")->currentData().toString(),
              QStringLiteral("manual"));

    // The order has one consequence: Alt+G selects landscape and Alt+O then selects portrait,
    // which is why portrait must be checked at the end.
    const std::pair<Qt::Key, const char *> reaches[] = {
        {Qt::Key_N, "NameBox"},        {Qt::Key_A, "StateLine"},
        {Qt::Key_Y, "TypeLine"},       {Qt::Key_E, "LocationLine"},
        {Qt::Key_C, "CommentLine"},    {Qt::Key_I, "PaperSizeBox"},
        {Qt::Key_S, "PaperSourceBox"}, {Qt::Key_G, "LandscapeButton"},
        {Qt::Key_O, "PortraitButton"}, {Qt::Key_R, "ResolutionBox"}};
    for (const auto &[key, name] : reaches) {
        // Sent to the current focus widget, as the keyboard would, so the letter has to work from
        // wherever the previous one led.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(name))
            << "Alt+" << QKeySequence(key).toString().toStdString();
    }
    EXPECT_TRUE(form.part<QRadioButton>("PortraitButton")->isChecked());

    // The file's rows replace the queue's once the PDF file is chosen, so their letters can only
    // be tried after the switch.
    Choose(form.names(), QStringLiteral("Fichier PDF"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.file());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.part<QComboBox>("FileMarginBox"));

    // The buttons, which act at once, by their texts; no letter twice.
    QString letters;
    // Hidden widgets are included, so the letters of the queue's rows and of the file's rows must
    // differ from one another as well.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            text = group->title();
        // The letter is the character after the first ampersand, in lower case since Alt does not
        // distinguish case. An ampersand at the very end marks no letter and is skipped.
        const int at = text.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < text.size())
            letters += text.at(at + 1).toLower();
    }
    QString sorted = letters;
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, equal letters are neighbours, so finding no equal pair means that none is used
    // twice. The count that follows catches a control that has lost its letter, which this check
    // would not.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << "a letter twice in " << letters.toStdString();
    // Nom, Fichier PDF, Parcourir, Marges, the four facts, Étalonner, Taille,
    // Source, the two orientations, Résolution, OK and Annuler.
    EXPECT_EQ(letters.size(), 16) << letters.toStdString();
}

// Each destination's page of the form as tall as its rows: the line under
// the page follows the last row as closely on the PDF file as on a queue,
// and no choice shown is cut short.
TEST(SetUpLayout, EachPageIsAsTallAsItsRowsAndCutsNoChoice)
{
    OneQueue queues;
    PrinterSetupDialog dialog(queues, PrintDestination{});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const SetUpForm form(&dialog);
    // From the bottom of a page's last row to the top of the line under it.
    auto gapBelow = [&](const char *lastRow) {
        // The layout is recomputed through the event loop, so positions are read only after it has
        // had time to settle.
        QTest::qWait(50);
        const QWidget *row = form.part<QWidget>(lastRow);
        const QWidget *next = form.calibrationLine();
        // The row and the line may have different parents, so both are converted to the dialog's
        // coordinates before subtracting.
        return next->mapTo(&dialog, QPoint(0, 0)).y() -
               row->mapTo(&dialog, QPoint(0, row->height())).y();
    };
    auto expectNothingCut = [&](const char *page) {
        for (QComboBox *box : dialog.findChildren<QComboBox *>()) {
            // Boxes on the page not shown have no meaningful size, and an empty box has no text to
            // cut.
            if (!box->isVisible() || box->currentText().isEmpty())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(box);
            // The style is asked for the text area alone, without frame and arrow, since the box's
            // full width would hide a text that is cut.
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, box);
            EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
                << page << ": " << box->objectName().toStdString() << " cuts "
                << box->currentText().toStdString();
        }
    };

    // Measured on the queue first, as the reference for the other page and for the return. The
    // height is read after the gap, whose wait has let the layout settle.
    const int queueGap = gapBelow("CommentLine");
    const int queueHeight = dialog.height();
    expectNothingCut("queue");
    Choose(form.names(), QStringLiteral("Fichier PDF"));
    const int fileGap = gapBelow("FileMarginBox");
    // Two pixels of difference are allowed between the pages, whose last rows are different
    // widgets.
    EXPECT_LE(std::abs(fileGap - queueGap), 2) << "queue " << queueGap << ", file " << fileGap;
    // The dialog must really shrink for the file's page. A dialog that kept the taller height
    // could pass the gap check by spreading its rows.
    EXPECT_LT(dialog.height(), queueHeight);
    expectNothingCut("Fichier PDF");
    // And back: the queue's rows all shown again.
    Choose(form.names(), QStringLiteral("Laser du bureau (bureau)"));
    // Exact this time: the same page shown again must come back to the same measures, with nothing
    // left over from the switch.
    EXPECT_EQ(gapBelow("CommentLine"), queueGap);
    EXPECT_EQ(dialog.height(), queueHeight);
}

// ---- Keys on the buttons -------------------------------------------------------

TEST_F(MainWindowTest, EnterOnAFocusedButtonPressesIt)
{
    // Focus is given as if by Tab and no mouse is used, so the print can only come from the key.
    button("Button1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button("Button1"), Qt::Key_Return);
    EXPECT_EQ(PrintedLabels(pdf), LabelsFrom(50, 10, 1, "cm")) << "Enter on Imprimer";

    bool opened = false;
    // Armed before the key is sent, because the set-up is modal. The handler closes it at once, as
    // only its opening matters here.
    WhenModalOpens<PrinterSetupDialog>([&](PrinterSetupDialog *dialog) {
        opened = true;
        dialog->reject();
    });
    button("Button2")->setFocus(Qt::TabFocusReason);
    // The keypad's Enter is used on this button and Return on the other, so both key codes are
    // covered.
    QTest::keyClick(button("Button2"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(opened) << "Enter on Paramètres d'impression";
}

} // namespace
} // namespace galbures::test
