// The main window's design, read from the running window: every control's
// class, place, size, caption, font and place in the keyboard order, and
// the window's own size, caption and colour.

#include "MessageBoxNotice.h"
#include "Printer.h"
#include "QtPrintTo.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "WindowFakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

// One control as the window's design gives it.
struct Control {
    const char *name;
    const char *className;
    QRect place;         // left, top, width x height at 96 pixels per inch
    const char *caption; // nullptr: the control has none
    bool bold;
    int tabOrder; // -1: not in the keyboard order
    bool wordWrap = false;
};

const char *const kLabel5 =
    "Note : Le programme va imprimer des arcs de galbures d'un rayon allant de la valeur "
    "indiqué par \" minimum \" à celle indiquée par \" maximum \" par incréments (i.e. pas) "
    "de la valeur indiquée par \" incrément \". ";

// In creation order, which is also the stacking order.
const std::vector<Control> &Design()
{
    static const std::vector<Control> controls = {
        {"Label1", "QLabel", QRect(48, 32, 49, 13), "Minimum", true, -1},
        {"Label2", "QLabel", QRect(48, 80, 52, 13), "Maximum", true, -1},
        {"Label3", "QLabel", QRect(48, 128, 57, 13), "Incrément", true, -1},
        {"Label4", "QLabel", QRect(24, 264, 359, 52),
         "Note : Une seule page sera imprimée, donc si la surface nécessaire pour l'impression "
         "des galbures dépasse celle d'une feuille A4, l'image sera coupée. La seule solution "
         "pour éviter ces désagréments est de faire un aperçu avant impression avant "
         "d'imprimer.",
         false, -1, true},
        {"Label5", "QLabel", QRect(264, 96, 181, 78), kLabel5, false, -1, true},
        {"Label6", "QLabel", QRect(248, 8, 91, 52),
         "Choisis l'unité de mesure des rayons (par défaut : centimètres).", false, -1, true},
        {"SpinEdit1", "galbures::SpinEdit", QRect(112, 32, 121, 22), nullptr, false, 0},
        {"SpinEdit2", "galbures::SpinEdit", QRect(112, 80, 121, 22), nullptr, false, 1},
        {"Button1", "QPushButton", QRect(336, 224, 75, 25), "Imprimer", true, 2},
        {"Button2", "QPushButton", QRect(48, 192, 145, 25), "Paramètres d'impression", true, 3},
        {"RadioButton1", "QRadioButton", QRect(360, 24, 97, 17), "Centimètres", true, 4},
        {"RadioButton2", "QRadioButton", QRect(360, 48, 81, 17), "Millimètres", true, 5},
        {"Button3", "QPushButton", QRect(248, 192, 161, 25), "Aperçu avant impression", true, 6},
        {"SpinEdit3", "galbures::SpinEdit", QRect(112, 128, 121, 22), nullptr, false, 7},
    };
    return controls;
}

class MainWindowDesign : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The design's places are at 96 pixels per inch, the offscreen
        // screen's; anything else would scale them.
        ASSERT_EQ(form.logicalDpiY(), 96);
    }

    Printer printer;
    SheetParameters sheet;
    RecordingNotice notice;
    TForm1 form{printer, sheet, notice};
};

// The window's direct child widgets, in creation order.
std::vector<QWidget *> Controls(QWidget &window)
{
    std::vector<QWidget *> found;
    for (QObject *child : window.children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
            found.push_back(widget);
    return found;
}

QString CaptionOf(QWidget *control)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    return QString();
}

TEST_F(MainWindowDesign, EveryControlHasItsClassPlaceCaptionAndFont)
{
    const std::vector<QWidget *> controls = Controls(form);
    std::vector<std::string> names;
    for (QWidget *control : controls)
        names.push_back(control->objectName().toStdString());
    std::vector<std::string> expectedNames;
    for (const Control &c : Design())
        expectedNames.push_back(c.name);
    ASSERT_EQ(names, expectedNames) << "controls, in creation order";

    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control &c = Design()[i];
        QWidget *control = controls[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(control->metaObject()->className(), c.className);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(control->pos(), c.place.topLeft());
        EXPECT_EQ(control->width(), c.place.width());
        if (c.wordWrap) {
            // A note may grow downwards where this machine's font needs
            // more lines, never sideways.
            EXPECT_GE(control->height(), c.place.height());
            EXPECT_LE(control->y() + control->height(), form.height());
        } else {
            EXPECT_EQ(control->height(), c.place.height());
        }
        EXPECT_EQ(CaptionOf(control), c.caption ? QString::fromUtf8(c.caption) : QString());
        EXPECT_EQ(control->font().bold(), c.bold);
        EXPECT_EQ(control->font().family(), form.font().family());
        EXPECT_EQ(control->font().pointSizeF(), form.font().pointSizeF());
        if (auto *label = qobject_cast<QLabel *>(control)) {
            EXPECT_EQ(label->wordWrap(), c.wordWrap);
            EXPECT_TRUE(label->autoFillBackground()) << "labels are opaque";
            EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::yellow));
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        }
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            EXPECT_FALSE(button->text().contains(QLatin1Char('&'))) << "no accelerator";
            EXPECT_TRUE(button->shortcut().isEmpty());
        }
        // A focused button answers Enter (autoDefault), but none is the
        // window's default button.
        if (auto *push = qobject_cast<QPushButton *>(control)) {
            EXPECT_FALSE(push->isDefault());
        }
    }
}

struct Range {
    const char *name;
    int minValue, maxValue;
    const char *text;
};

TEST_F(MainWindowDesign, SpinFieldsHaveTheirRangesAndDefaults)
{
    for (const Range &r : {Range{"SpinEdit1", 1, 10000, "10"}, Range{"SpinEdit2", 1, 10000, "50"},
                           Range{"SpinEdit3", 1, 1000, "1"}}) {
        SCOPED_TRACE(r.name);
        auto *field = form.findChild<SpinEdit *>(QString::fromLatin1(r.name));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->minValue(), r.minValue);
        EXPECT_EQ(field->maxValue(), r.maxValue);
        EXPECT_EQ(field->text(), QString::fromLatin1(r.text));
        EXPECT_EQ(field->increment(), 1);
    }
}

// The keyboard order of the design is the window's focus chain.
TEST_F(MainWindowDesign, TabOrderIsTheDesignOrder)
{
    std::vector<std::string> expected(8);
    for (const Control &c : Design())
        if (c.tabOrder >= 0)
            expected[static_cast<std::size_t>(c.tabOrder)] = c.name;

    const std::vector<QWidget *> controls = Controls(form);
    QWidget *first = form.findChild<QWidget *>(QStringLiteral("SpinEdit1"));
    ASSERT_NE(first, nullptr);
    std::vector<std::string> chain;
    QWidget *w = first;
    do {
        if (std::find(controls.begin(), controls.end(), w) != controls.end() &&
            w->focusPolicy() != Qt::NoFocus)
            chain.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w && w != first && chain.size() < 20);
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindowDesign, WindowIsAFixedYellowClientAreaCaptionedGalbures)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Galbures"));
    EXPECT_EQ(form.size(), QSize(453, 340));
    EXPECT_EQ(form.minimumSize(), QSize(453, 340)) << "a fixed-size frame";
    EXPECT_EQ(form.maximumSize(), QSize(453, 340)) << "a fixed-size frame";
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.font().bold());

    // What the window paints: yellow where no control is, and inside the
    // labels, which are painted in the window's colour.
    const QImage painted = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(painted.size(), QSize(453, 340));
    for (const QPoint spot : {QPoint(5, 5), QPoint(440, 330), QPoint(250, 250), QPoint(300, 70)})
        EXPECT_EQ(QColor(painted.pixel(spot)), QColor(Qt::yellow)) << spot.x() << ", " << spot.y();
    // Label3 "Incrément" is narrower than its 57 pixels: its right end is
    // background.
    EXPECT_EQ(QColor(painted.pixel(48 + 56, 128 + 12)), QColor(Qt::yellow));
}

} // namespace
} // namespace galbures::test
