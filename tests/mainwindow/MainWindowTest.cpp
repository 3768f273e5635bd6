// The main window driven as a user drives it, key and mouse clicks on its
// own widgets, on the offscreen platform. Prints go to a PDF file through
// the real printer layer; what they put on paper is read back with
// pdftotext.

#include "MessageBoxNotice.h"
#include "Printer.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "RunTool.h"
#include "WindowDriving.h"
#include "WindowFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for texts and lists of texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace galbures::test {
namespace {

const char *const kExchangeMessage =
    "Le maximum étant inférieur au minimum, le maximum et le minimum seront inversés !";

// One printed label, as pdftotext reads it back.
struct Label {
    int radius;
    QString unit;
    bool operator==(const Label &other) const
    {
        return radius == other.radius && unit == other.unit;
    }
};

void PrintTo(const Label &label, std::ostream *os)
{
    *os << "Rayon = " << label.radius << ' ' << label.unit.toStdString();
}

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
    const QString text = QString::fromUtf8(
        RunTool(QStringLiteral(GALBURES_PDFTOTEXT),
                {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}, 30000));
    static const QRegularExpression label(QStringLiteral("Rayon = (\\d+) (cm|mm)"));
    std::vector<Label> labels;
    for (const QRegularExpressionMatch &m : label.globalMatch(text))
        labels.push_back({m.captured(1).toInt(), m.captured(2)});
    return labels;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        printer.setDestination(PdfDestination(pdf));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    static PrintDestination PdfDestination(const QString &file)
    {
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::PdfFile;
        destination.name = file;
        destination.layout =
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        return destination;
    }

    template <typename T>
    T *widget(const char *name)
    {
        T *found = form.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    SpinEdit *field(const char *name) { return widget<SpinEdit>(name); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }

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
        SpinEdit *spin = field(name);
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
        ASSERT_TRUE(spin->hasFocus()) << name;
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        if (keys.isEmpty())
            QTest::keyClick(spin, Qt::Key_Delete);
        else
            QTest::keyClicks(spin, keys);
    }

    QString focusName() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    }

    QTemporaryDir dir;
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
    EXPECT_EQ(field("SpinEdit1")->selectedText(), QStringLiteral("10"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Galbures"));

    // The arrows, buttons and keys, step by 1.
    Click(arrow(field("SpinEdit1"), Qt::UpArrow));
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("11"));
    QTest::keyClick(field("SpinEdit1"), Qt::Key_Down);
    QTest::keyClick(field("SpinEdit1"), Qt::Key_Down);
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("9"));
    Click(arrow(field("SpinEdit2"), Qt::DownArrow));
    EXPECT_EQ(field("SpinEdit2")->text(), QStringLiteral("49"));
}

TEST_F(MainWindowTest, TheStepFieldSetsTheStepOfTheRadiusArrows)
{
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
    Click(arrow(field("SpinEdit1"), Qt::DownArrow));
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("3"));
}

// Every change of the step field's value sets the radius arrows' step, not
// only typing: its own arrows and keys, and the rewrite on leaving it.
class MainWindowStepLink;

struct StepLinkRow {
    const char *name;
    std::function<void(MainWindowStepLink &)> changeTheStep;
    const char *stepAfter;
    const char *radiusField; // whose up arrow is clicked next
    const char *radiusAfter;
};

void PrintTo(const StepLinkRow &row, std::ostream *os) { *os << row.name; }

class MainWindowStepLink : public MainWindowTest,
                           public ::testing::WithParamInterface<StepLinkRow> {
public:
    void clickStepArrow(Qt::ArrowType direction) { Click(arrow(field("SpinEdit3"), direction)); }
    void pressStepKey(Qt::Key key)
    {
        SpinEdit *step = field("SpinEdit3");
        QTest::mouseClick(step, Qt::LeftButton, {}, QPoint(5, step->height() / 2));
        QTest::keyClick(step, key);
    }
    void typeStepThenLeave(const char *keys)
    {
        typeInto("SpinEdit3", QString::fromLatin1(keys));
        QTest::keyClick(field("SpinEdit3"), Qt::Key_Tab);
    }
};

TEST_P(MainWindowStepLink, RadiusArrowsStepByTheStepFieldsValue)
{
    const StepLinkRow &row = GetParam();
    row.changeTheStep(*this);
    EXPECT_EQ(field("SpinEdit3")->text(), QString::fromLatin1(row.stepAfter));
    Click(arrow(field(row.radiusField), Qt::UpArrow));
    EXPECT_EQ(field(row.radiusField)->text(), QString::fromLatin1(row.radiusAfter));
}

INSTANTIATE_TEST_SUITE_P(
    StepChanges, MainWindowStepLink,
    ::testing::Values(
        StepLinkRow{"StepUpArrow",
                    [](MainWindowStepLink &t) { t.clickStepArrow(Qt::UpArrow); },
                    "2", "SpinEdit1", "12"},
        StepLinkRow{"StepUpKey", [](MainWindowStepLink &t) { t.pressStepKey(Qt::Key_Up); },
                    "2", "SpinEdit2", "52"},
        StepLinkRow{"StepDownArrowFromSeven",
                    [](MainWindowStepLink &t) {
                        t.typeStepThenLeave("7");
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
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
        const QString before = spin->text();
        QSignalSpy beeps(spin, &SpinEdit::beeped);
        QSignalSpy changes(spin, &SpinEdit::changed);
        QTest::keyClick(spin, Qt::Key_Return);
        QTest::keyClick(spin, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(beeps.count(), 2);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(spin->text(), before);
        EXPECT_EQ(focusName(), QString::fromLatin1(name));
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(QFile::exists(pdf)) << "Enter printed";
    EXPECT_TRUE(notice.texts.empty());
}

// Tab from the minimum field round the window, and Shift+Tab back.
std::vector<QString> TabRound(const char *checkedRadio)
{
    return {QStringLiteral("SpinEdit2"),  QStringLiteral("Button1"),
            QStringLiteral("Button2"),    QString::fromLatin1(checkedRadio),
            QStringLiteral("Button3"),    QStringLiteral("SpinEdit3"),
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
            QTest::mouseClick(field("SpinEdit1"), Qt::LeftButton, {}, QPoint(5, 5));
        }
        ASSERT_EQ(focusName(), QStringLiteral("SpinEdit1"));

        const std::vector<QString> forward = TabRound(checked);
        std::vector<QString> visited;
        for (std::size_t i = 0; i < forward.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(focusName());
        }
        EXPECT_EQ(visited, forward);

        std::vector<QString> backward(forward.rbegin() + 1, forward.rend());
        backward.push_back(QStringLiteral("SpinEdit1"));
        visited.clear();
        for (std::size_t i = 0; i < backward.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            visited.push_back(focusName());
        }
        EXPECT_EQ(visited, backward);
    }
}

// ---- Printing from the window ----------------------------------------------

struct Edit {
    const char *field;
    const char *keys; // replaces the field's text; empty clears it
};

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

void PrintTo(const PrintRow &row, std::ostream *os) { *os << row.name; }

class MainWindowPrint : public MainWindowTest, public ::testing::WithParamInterface<PrintRow> {};

TEST_P(MainWindowPrint, ClickingImprimerPrintsWhatTheFieldsSay)
{
    const PrintRow &row = GetParam();
    for (const Edit &edit : row.edits)
        typeInto(edit.field, QString::fromUtf8(edit.keys));
    if (row.millimetres)
        Click(widget<QRadioButton>("RadioButton2"));

    Click(button("Button1"));

    for (const Edit &after : row.fieldsAfter)
        EXPECT_EQ(field(after.field)->text(), QString::fromUtf8(after.keys)) << after.field;
    EXPECT_EQ(notice.texts, row.notices);
    EXPECT_EQ(sheet.MinRadius, row.minRadius);
    EXPECT_EQ(sheet.MaxRadius, row.maxRadius);
    ASSERT_TRUE(QFile::exists(pdf));
    std::vector<Label> printed = PrintedLabels(pdf);
    if (row.cutAtBottom) {
        ASSERT_GE(printed.size(), 20u);
        ASSERT_LT(printed.size(), row.labels.size());
        EXPECT_EQ(printed, std::vector<Label>(row.labels.begin(), row.labels.begin() + printed.size()));
    } else {
        EXPECT_EQ(printed, row.labels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PrintedFields, MainWindowPrint,
    ::testing::Values(
        PrintRow{"Defaults", {}, false,
                 {{"SpinEdit1", "10"}, {"SpinEdit2", "50"}, {"SpinEdit3", "1"}},
                 10, 50, LabelsFrom(50, 10, 1, "cm"), false, {}},
        // The field is rewritten to its bound on leaving it, before the
        // command reads it.
        PrintRow{"MaximumAboveTheRangeBecomes10000", {{"SpinEdit2", "20000"}}, false,
                 {{"SpinEdit2", "10000"}},
                 10, 10000, LabelsFrom(10000, 10, 1, "cm"), true, {}},
        PrintRow{"ZeroMinimumPrintsFromOneWithNoMessage",
                 {{"SpinEdit2", "20"}, {"SpinEdit1", "0"}}, false,
                 {{"SpinEdit1", "1"}},
                 1, 20, LabelsFrom(20, 1, 1, "cm"), false, {}},
        PrintRow{"EmptiedStepStaysEmptyAndStepsBy1",
                 {{"SpinEdit3", "4"}, {"SpinEdit2", "20"}, {"SpinEdit3", ""}}, false,
                 {{"SpinEdit3", ""}},
                 10, 20, LabelsFrom(20, 10, 1, "cm"), false, {}},
        PrintRow{"StepOf5", {{"SpinEdit3", "5"}}, false, {},
                 10, 50, LabelsFrom(50, 10, 5, "cm"), false, {}},
        PrintRow{"Millimetres", {{"SpinEdit1", "15"}, {"SpinEdit2", "90"}, {"SpinEdit3", "20"}},
                 true, {},
                 15, 90, LabelsFrom(95, 15, 20, "mm"), false, {}},
        // The fields keep their reversed values; only the sheet is in order.
        PrintRow{"ReversedRadiiAreExchanged", {{"SpinEdit1", "50"}, {"SpinEdit2", "10"}}, false,
                 {{"SpinEdit1", "50"}, {"SpinEdit2", "10"}},
                 10, 50, LabelsFrom(50, 10, 1, "cm"), false, {kExchangeMessage}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ReversedRadiiGiveTheMessageAtEveryPrint)
{
    typeInto("SpinEdit1", QStringLiteral("50"));
    typeInto("SpinEdit2", QStringLiteral("10"));
    Click(button("Button1"));
    Click(button("Button1"));
    EXPECT_EQ(notice.texts, (std::vector<std::string>{kExchangeMessage, kExchangeMessage}));
}

// ---- Printer set-up ----------------------------------------------------------

TEST_F(MainWindowTest, CancellingTheSetUpChangesNothing)
{
    const PrintDestination before = printer.destination();
    bool opened = false;
    WhenModalOpens<QPrintDialog>([&](QPrintDialog *dialog) {
        opened = true;
        // Whatever the user touched is dropped with the dialog.
        if (auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"))) {
            file->setFocus();
            QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(file, dir.filePath(QStringLiteral("other.pdf")));
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Click(button("Button2"));
    ASSERT_TRUE(opened);

    const PrintDestination &after = printer.destination();
    EXPECT_EQ(after.kind, before.kind);
    EXPECT_EQ(after.name, before.name);
    ASSERT_TRUE(after.layout.has_value());
    EXPECT_TRUE(after.layout->isEquivalentTo(*before.layout));
}

TEST_F(MainWindowTest, ConfirmingPrintToFileMakesLaterPrintsWriteThatFile)
{
    // The spooler this test reaches has no queue: "Print to File (PDF)" is
    // the dialog's one choice, as on a machine without printers.
    printer.setDestination(PrintDestination{});
    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    bool opened = false;
    WhenModalOpens<QPrintDialog>([&](QPrintDialog *dialog) {
        opened = true;
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!printers || !file || !buttons) {
            ADD_FAILURE() << "the print dialog's widgets were not found";
            dialog->reject();
            return;
        }
        // The file entry is the last one in Qt's list of printers.
        printers->setCurrentIndex(printers->count() - 1);
        file->setFocus();
        QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(file, chosen);
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                ok = b;
        if (!ok) {
            ADD_FAILURE() << "no confirm button";
            dialog->reject();
            return;
        }
        Click(ok);
    });
    Click(button("Button2"));
    ASSERT_TRUE(opened);

    const PrintDestination &after = printer.destination();
    EXPECT_EQ(after.kind, PrintDestination::Kind::PdfFile);
    EXPECT_EQ(after.name, chosen);

    Click(button("Button1"));
    EXPECT_TRUE(notice.texts.empty());
    EXPECT_EQ(PrintedLabels(chosen), LabelsFrom(50, 10, 1, "cm"));
    EXPECT_FALSE(QFile::exists(pdf));
}

// ---- Message boxes -----------------------------------------------------------

struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Records the next message box and answers it with `key`.
void AnswerNextBox(BoxSeen &seen, Qt::Key key)
{
    WhenModalOpens<QMessageBox>([&seen, key](QMessageBox *box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        QTest::keyClick(box, key);
    });
}

class MessageBoxKeys : public ::testing::TestWithParam<Qt::Key> {};

TEST_P(MessageBoxKeys, PlainBoxClosesOnItsOneOk)
{
    BoxSeen seen;
    AnswerNextBox(seen, GetParam());
    MessageBoxNotice(nullptr).alert(kExchangeMessage);
    EXPECT_EQ(seen.title, QStringLiteral("Galbures"));
    EXPECT_EQ(seen.text, QString::fromUtf8(kExchangeMessage));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

INSTANTIATE_TEST_SUITE_P(BoxKeys, MessageBoxKeys, ::testing::Values(Qt::Key_Return, Qt::Key_Escape),
                         [](const auto &info) {
                             return info.param == Qt::Key_Return ? std::string("Enter")
                                                                 : std::string("Escape");
                         });

struct EscapedErrorRow {
    const char *name;
    const char *message;
    const char *shown;
};

void PrintTo(const EscapedErrorRow &row, std::ostream *os) { *os << row.name; }

class EscapedError : public ::testing::TestWithParam<EscapedErrorRow> {};

TEST_P(EscapedError, ShowsTheErrorBoxWithAFullStopAfterALetter)
{
    BoxSeen seen;
    AnswerNextBox(seen, Qt::Key_Return);
    ShowEscapedError(nullptr, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(seen.title, QStringLiteral("Galbures"));
    EXPECT_EQ(seen.text, QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EscapedError,
    ::testing::Values(
        EscapedErrorRow{"EndsInALetter", "Impression en cours", "Impression en cours."},
        EscapedErrorRow{"EndsInAFullStop", "Fin.", "Fin."},
        EscapedErrorRow{"EndsInAnExclamationMark", "Erreur !", "Erreur !"},
        EscapedErrorRow{"EndsInADigit", "Code 4", "Code 4."},
        EscapedErrorRow{"EndsInAClosingQuote", "« galbures »", "« galbures »."}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
