/*
 * Drives the print preview through its real widgets and checks scrolling, zoom, messages, pictures
 * and spoken descriptions. The fixture holds a printer aimed at a PDF page of known size, fake
 * input fields, a recorder of notices, and the window built on them. A test picks a page and field
 * values, shows the window, then reads back the scroll bars, the notices or a grabbed picture. The
 * window takes up changed fields at its next show, so tests close it, alter the fields and show it
 * again. The parameterised suites derive from the same fixture and run one body over a table of
 * cases.
 */
#include "PreviewSupport.h"

#include "ArcSheet.h"
#include "preview/PageView.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "QtSurface.h"
#include "preview/ScrollBox.h"
#include "OutputFailure.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

// The reference page in the pixel comparison is scaled from this constant, so it has to equal the
// resolution at which PDF destinations print.
constexpr int kPdfDotsPerInch = 1200;
// 120 eighths are 15 degrees, the usual step of a mouse wheel. The wheel test sends halves of it,
// so the value has to stay even.
constexpr int kNotch = 120; // eighths of a degree

// Where two pictures of the same size differ, for the failure message.
std::string differences(const QImage &a, const QImage &b)
{
    // The loops below read both images at the same coordinates, which would run outside the
    // smaller one if the sizes differed.
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    // Starts as a null rectangle. Uniting a null rectangle with another yields the other, so the
    // box begins at the first differing pixel and grows from there. Equal images report 0 pixels
    // within (0,0 0x0).
    QRect where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
                where |= QRect(x, y, 1, 1);
            }
    return std::to_string(count) + " pixels differ within (" + std::to_string(where.x()) + "," +
           std::to_string(where.y()) + " " + std::to_string(where.width()) + "x" +
           std::to_string(where.height()) + ")";
}

// Guards the picture comparisons: two blank images are equal, so a test first requires enough dark
// pixels to know that there was something to compare. Dark means a grey value under 128, and the
// comparison adds 0 or 1 per pixel.
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a path
        // in a folder that could not be created.
        ASSERT_TRUE(folder.isValid());
        usePage(60, 600); // 1000 x 10000 device pixels
    }

    // Gives the path alone and creates nothing, so the file exists only if a test writes it.
    QString chosenFile() const { return folder.filePath(QStringLiteral("chosen.pdf")); }
    void usePage(int widthPoints, int heightPoints)
    {
        printer.setDestination(PdfPageOfPoints(chosenFile(), widthPoints, heightPoints));
    }

    // What the main window's exec() does up to the modal loop.
    void showPreview()
    {
        // show() returns at once where exec() would block, so the events of showing have to be
        // processed here before a test can read sizes, bar positions or pictures.
        form.show();
        QCoreApplication::processEvents();
    }
    void closePreview()
    {
        form.close();
        QCoreApplication::processEvents();
    }
    // Shown and taking the keys, as when the user looks at it.
    bool showActive()
    {
        form.show();
        form.activateWindow();
        // Returns false if the window is not active before the timeout, so callers assert the
        // result before they send keys.
        return QTest::qWaitForWindowActive(&form);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window itself and not to a child widget, so the window has to answer
        // it without help from the scroll box.
        QTest::keyClick(&form, key, modifiers);
        QCoreApplication::processEvents();
    }

    // Found by object name, and null if the name does not match. The helpers below use the result
    // unchecked, so renaming ScrollBox1 or Image1 in the window breaks this whole fixture.
    ScrollBox *box() const { return form.findChild<ScrollBox *>(QStringLiteral("ScrollBox1")); }
    PageView *view() const { return form.findChild<PageView *>(QStringLiteral("Image1")); }
    QScrollBar *horizontal() const { return box()->horizontalScrollBar(); }
    QScrollBar *vertical() const { return box()->verticalScrollBar(); }
    QSize visibleExtent() const { return box()->viewport()->size(); }

    // The part of the page the user sees now, as the window paints it.
    QImage visiblePicture()
    {
        // grab() renders the entire window afresh, so the viewport's corner is mapped into window
        // coordinates to cut out its part. Both sides of a comparison use RGB32 because images of
        // different formats do not compare equal.
        const QWidget *viewport = box()->viewport();
        const QRect inWindow(viewport->mapTo(&form, QPoint(0, 0)), viewport->size());
        return form.grab().toImage().copy(inWindow).convertToFormat(QImage::Format_RGB32);
    }
    // What the window last put on the screen, after its own partial paints.
    QImage shownOnScreen()
    {
        // Reads back pixels already on the screen, where visiblePicture() makes the widgets paint
        // again. A strip left stale by scrolling shows up here and would be painted over there.
        const QWidget *viewport = box()->viewport();
        const QRect inWindow(viewport->mapTo(&form, QPoint(0, 0)), viewport->size());
        return form.screen()
            ->grabWindow(form.winId())
            .toImage()
            .copy(inWindow)
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage wholePicture() const
    {
        // Renders the page widget in full, including what is scrolled out of view. The cost
        // follows the page: 1000 x 2000 pixels take 8 MB at four bytes each, while A4 at full size
        // would take about 557 MB.
        return view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    void turnWheel(QObject *target, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The angle is purely vertical and the position is fixed, so what differs between calls is
        // the receiver, the angle and the modifiers. sendEvent() delivers before it returns, so
        // the event may live on the stack and the bar can be read straight after.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }

    // Resizes the window so that its outer width, frame included, is `outer`.
    void setOuterWidth(int outer)
    {
        // resize() sets the size without the frame, so the frame's share is taken off first. With
        // a frame 8 pixels wide in all, an outer width of 783 asks for 775. The window must have
        // been shown before, since the frame is not counted until then.
        const int frame = form.frameGeometry().width() - form.width();
        form.resize(outer - frame, form.height());
        QCoreApplication::processEvents();
        ASSERT_EQ(form.frameGeometry().width(), outer);
    }

    // Resizes the window until the scroll box shows exactly `wanted`.
    void setVisibleExtent(QSize wanted)
    {
        // One correction may not be enough: a new window size can make a scroll bar appear or
        // vanish, which changes the viewport again. Four tries bound the loop, and the assertion
        // reports a size that was not reached.
        for (int attempt = 0; attempt < 4 && visibleExtent() != wanted; ++attempt) {
            form.resize(form.size() + (wanted - visibleExtent()));
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(visibleExtent(), wanted);
    }

    // Declared first and so destroyed last: the temporary folder is removed after the window and
    // the printer that refer to a file in it are gone.
    QTemporaryDir folder;
    Printer printer;
    SheetParameters sheet;
    FakeInputs fields;
    RecordingNotice notices;
    // Declared after the four objects it is given, so they are built before the window and outlive
    // it. Tests change them between shows and expect the window to notice.
    TForm2 form{printer, sheet, fields, notices};
};

// The bars' semantics: range = the page, page step = 9/10 of the view,
// Increment = page step / 10, all recomputed when the window is resized.
struct ViewCase {
    QSize visible;
    int horizontalPageStep, horizontalIncrement;
    int verticalPageStep, verticalIncrement;
};

// The page stays the same while the view changes size, so the expected steps can come only from
// the view and the expected maximum from both.
TEST_F(PreviewWindow, ScrollRangesAreThePageAndStepsFollowTheView)
{
    usePage(120, 600); // 2000 x 10000
    showPreview();
    ASSERT_EQ(view()->size(), QSize(2000, 10000));

    // Both divisions drop the fraction. A height of 485 gives 485 * 9 / 10 = 436.5, cut to 436,
    // then 43.6, cut to 43. A width of 700 gives 630 and 63.
    const ViewCase views[] = {
        {QSize(1000, 485), 900, 90, 436, 43},
        {QSize(700, 300), 630, 63, 270, 27},
    };
    for (const ViewCase &v : views) {
        SCOPED_TRACE(testing::Message()
                     << "view " << v.visible.width() << "x" << v.visible.height());
        setVisibleExtent(v.visible);
        // The largest position puts the last page pixel at the edge of the view: a page of 2000 in
        // a view of 1000 scrolls as far as 1000.
        EXPECT_EQ(horizontal()->maximum(), 2000 - v.visible.width());
        EXPECT_EQ(vertical()->maximum(), 10000 - v.visible.height());
        EXPECT_EQ(horizontal()->pageStep(), v.horizontalPageStep);
        EXPECT_EQ(vertical()->pageStep(), v.verticalPageStep);
        EXPECT_EQ(horizontal()->singleStep(), v.horizontalIncrement);
        EXPECT_EQ(box()->verticalIncrement(), v.verticalIncrement);
        // With tracking the bar reports its value while the slider is being dragged, not just on
        // release, so the page follows the mouse.
        EXPECT_TRUE(vertical()->hasTracking());
        EXPECT_TRUE(horizontal()->hasTracking());
    }
}

// Views too small for the window: the scroll box alone, with a page in it.
TEST(ScrollBoxSteps, IncrementIsZeroUnderTwelvePixels)
{
    QWidget holder;
    // No layout manages the box, so the sizes asked for below are not overruled by the holder.
    auto *box = new ScrollBox(&holder);
    auto *page = new QWidget;
    page->resize(2000, 10000);
    box->setWidget(page);
    holder.resize(400, 400);
    holder.show();

    // Twelve pixels is the smallest view with a step: 12 * 9 / 10 is cut to 10, and a tenth of
    // that is 1. At 11 the page step is 9 and its tenth is cut to 0. The third case checks the
    // same edge across.
    const ViewCase views[] = {
        {QSize(300, 11), 270, 27, 9, 0},
        {QSize(300, 12), 270, 27, 10, 1},
        {QSize(11, 300), 9, 0, 270, 27},
    };
    for (const ViewCase &v : views) {
        SCOPED_TRACE(testing::Message()
                     << "view " << v.visible.width() << "x" << v.visible.height());
        for (int attempt = 0; attempt < 4 && box->viewport()->size() != v.visible; ++attempt) {
            box->resize(box->size() + (v.visible - box->viewport()->size()));
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(box->viewport()->size(), v.visible);
        EXPECT_EQ(box->horizontalScrollBar()->pageStep(), v.horizontalPageStep);
        EXPECT_EQ(box->horizontalScrollBar()->singleStep(), v.horizontalIncrement);
        EXPECT_EQ(box->verticalScrollBar()->pageStep(), v.verticalPageStep);
        EXPECT_EQ(box->verticalIncrement(), v.verticalIncrement);
    }
}

struct CentringCase {
    const char *name;
    int pageWidthPoints;
    int expectedPageWidth; // device pixels
    // With an outer width of 783: (1000 - 783) / 2 = 108.5, cut to 108; (9917 - 783) / 2 = 4567;
    // (500 - 783) / 2 is negative and is clamped to 0.
    int expectedPosition;
    bool horizontalBarShown;
};

// GoogleTest finds this overload through the type's own namespace and prints the name in its
// messages instead of the raw bytes of the struct. It has to stay in the same namespace as the
// type.
void PrintTo(const CentringCase &c, std::ostream *os) { *os << c.name; }

// The fixture comes from one base and the parameter from the other, which lets TEST_P bodies use
// the helpers and GetParam() together.
class Centring : public PreviewWindow, public testing::WithParamInterface<CentringCase> { };

// Position := (page width - the window's OUTER width) halved toward zero,
// then clamped: the view starts a little left of exact centring.
TEST_P(Centring, SubtractsTheOuterWidthOfTheWindow)
{
    const CentringCase &row = GetParam();
    usePage(row.pageWidthPoints, 600);
    showPreview();
    // The first show comes before this because the frame is measured on a shown window. The
    // position under test is the one computed by the second show, at this width.
    setOuterWidth(783);
    // A user scroll in between is undone by the next show.
    horizontal()->setValue(horizontal()->maximum());
    closePreview();
    showPreview();

    // Confirms the premise before the position is judged: 595 points are 9916.67 device pixels,
    // rounded to 9917.
    ASSERT_EQ(printer.takePageSetup().pageWidth(), row.expectedPageWidth);
    EXPECT_EQ(horizontal()->value(), row.expectedPosition);
    EXPECT_EQ(horizontal()->isVisible(), row.horizontalBarShown);
    EXPECT_EQ(vertical()->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, Centring,
                         testing::Values(CentringCase{"Width1000", 60, 1000, 108, true},
                                         CentringCase{"A4At1200Dpi", 595, 9917, 4567, true},
                                         CentringCase{"NarrowerThanTheWindow", 30, 500, 0, false}),
                         [](const testing::TestParamInfo<CentringCase> &info) {
                             // Becomes the end of the test's name, so the names in the table must
                             // be unique and made of letters, digits and underscores.
                             return info.param.name;
                         });

// The turns run in sequence on one window, so each expected position counts from the top and
// depends on the turns before it. Reordering or removing a row changes the numbers after it.
TEST_F(PreviewWindow, OneWheelNotchMovesOneIncrementWhateverTheModifiers)
{
    showPreview();
    const int sideways = horizontal()->value();
    const int step = box()->verticalIncrement();
    // With a step of zero, the multiples below would be zero too and would match a wheel that does
    // nothing.
    ASSERT_GT(step, 0);
    QWidget *viewport = box()->viewport();

    struct Turn {
        const char *what;
        QObject *target;
        int angle;
        Qt::KeyboardModifiers modifiers;
        int expectedSteps; // position afterwards, in Increments
    };
    // The half notches show that angles are summed: the first -60 leaves the position at 5 steps,
    // the second completes -120 and moves it to 6. The targets differ because the wheel has to act
    // wherever the pointer is: page, viewport, box, window or bar.
    const Turn turns[] = {
        {"down over the page", view(), -kNotch, Qt::NoModifier, 1},
        {"down with Shift", viewport, -kNotch, Qt::ShiftModifier, 2},
        {"down with Ctrl", box(), -kNotch, Qt::ControlModifier, 3},
        {"two notches at once, on the window", &form, -2 * kNotch, Qt::NoModifier, 5},
        {"half a notch does nothing yet", viewport, -kNotch / 2, Qt::NoModifier, 5},
        {"the other half makes the notch", viewport, -kNotch / 2, Qt::NoModifier, 6},
        {"up over the scroll bar", vertical(), kNotch, Qt::NoModifier, 5},
        {"up", viewport, kNotch, Qt::NoModifier, 4},
    };
    for (const Turn &turn : turns) {
        SCOPED_TRACE(turn.what);
        turnWheel(turn.target, turn.angle, turn.modifiers);
        EXPECT_EQ(vertical()->value(), turn.expectedSteps * step);
    }

    // Down then up returns, except where an end clamps.
    vertical()->setValue(1);
    // From 1, a full step up is cut short at 0, so the notch down that follows lands on a whole
    // step and not back on 1.
    turnWheel(viewport, kNotch);
    EXPECT_EQ(vertical()->value(), 0);
    turnWheel(viewport, -kNotch);
    EXPECT_EQ(vertical()->value(), step);
    vertical()->setValue(vertical()->maximum());
    turnWheel(viewport, -kNotch);
    EXPECT_EQ(vertical()->value(), vertical()->maximum());
    EXPECT_EQ(horizontal()->value(), sideways) << "the wheel never scrolls sideways";
}

TEST_F(PreviewWindow, VerticalPositionIsKeptAcrossShowsAndClampedToTheNewPage)
{
    showPreview();
    EXPECT_EQ(vertical()->value(), 0) << "the first show starts at the top";
    vertical()->setValue(4000);
    const QImage before = visiblePicture();
    closePreview();

    showPreview(); // nothing changed
    EXPECT_EQ(vertical()->value(), 4000);
    EXPECT_EQ(visiblePicture(), before);
    closePreview();

    // The old bottom, 10000 less the view, lies beyond the new range, so the next show has to pull
    // the position back.
    vertical()->setValue(vertical()->maximum());
    usePage(60, 300); // 5000 pixels high: pulled up to the new bottom
    showPreview();
    EXPECT_EQ(vertical()->value(), 5000 - visibleExtent().height());
    closePreview();

    usePage(60, 24); // 400 pixels high: fits, back to the top
    showPreview();
    EXPECT_EQ(vertical()->maximum(), 0);
    EXPECT_EQ(vertical()->value(), 0);
}

struct FieldChange {
    const char *name;
    // Changes the fixture's fields in place, between a close and the next show.
    std::function<void(FakeInputs &)> apply;
};

void PrintTo(const FieldChange &c, std::ostream *os) { *os << c.name; }

class FieldChanges : public PreviewWindow, public testing::WithParamInterface<FieldChange> { };

TEST_P(FieldChanges, ChangeThePictureAtTheNextShow)
{
    usePage(60, 120); // 1000 x 2000: the whole page compares
    fields.minimum = 1;
    fields.maximum = 4;
    showPreview();
    const QImage before = wholePicture();
    closePreview();

    GetParam().apply(fields);
    // Grabbing renders the hidden page widget. An equal picture means that it still draws from the
    // values of the last show and not from the fields as they are now.
    EXPECT_EQ(wholePicture(), before) << "nothing is drawn while hidden";
    showPreview();
    EXPECT_NE(wholePicture(), before);
    EXPECT_TRUE(notices.texts.empty());
}

// Each case changes one field and keeps the minimum above zero and not above the maximum. A zero
// or reversed radius would raise a message, and the test expects none.
INSTANTIATE_TEST_SUITE_P(
    PreviewFields, FieldChanges,
    testing::Values(FieldChange{"Unit", [](FakeInputs &f) { f.millimetres = true; }},
                    FieldChange{"Minimum", [](FakeInputs &f) { f.minimum = 2; }},
                    FieldChange{"Maximum", [](FakeInputs &f) { f.maximum = 5; }},
                    FieldChange{"Step", [](FakeInputs &f) { f.increment = 2; }}),
    [](const testing::TestParamInfo<FieldChange> &info) { return info.param.name; });

TEST_F(PreviewWindow, ZeroRadiusDrawsNothingAndKeepsThePreviousPicture)
{
    fields.minimum = 0;
    showPreview();
    EXPECT_EQ(notices.texts, std::vector<std::string>{kZeroRadiusMessage});
    EXPECT_FALSE(view()->page().has_value()) << "empty the first time";
    EXPECT_TRUE(form.isVisible());
    closePreview();

    fields.minimum = 10;
    showPreview();
    const QImage drawn = wholePicture();
    closePreview();

    notices.texts.clear();
    // The minimum is still 10, so the radii are now reversed as well as zero. The single expected
    // message shows that the zero radius is reported first and that no exchange is announced.
    fields.maximum = 0;
    // Another unit would change the picture if the page were drawn again, so the equality below
    // proves that the old picture was kept.
    fields.millimetres = true;
    showPreview();
    EXPECT_EQ(notices.texts, std::vector<std::string>{kZeroRadiusMessage});
    EXPECT_EQ(wholePicture(), drawn);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(PreviewWindow, ReversedRadiiAreExchangedWithTheirMessageAtEveryShow)
{
    usePage(60, 120);
    fields.minimum = 1;
    fields.maximum = 4;
    showPreview();
    const QImage inOrder = wholePicture();
    closePreview();

    fields.minimum = 4;
    fields.maximum = 1;
    // The second round expects the message again although the test does not touch the fields in
    // between, so the exchange must not be written back to them.
    for (int show = 0; show < 2; ++show) {
        notices.texts.clear();
        showPreview();
        EXPECT_EQ(notices.texts, std::vector<std::string>{kReversedRadiiMessage});
        EXPECT_EQ(wholePicture(), inOrder);
        closePreview();
    }
}

struct FailureCase {
    const char *name;
    std::function<void(Printer &, FakeInputs &)> breakSomething;
    // Takes the printer because one case has to ask it for the text of its own failure. The others
    // return a fixed message.
    std::function<std::string(Printer &)> failureText;
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class PreviewFailures : public PreviewWindow, public testing::WithParamInterface<FailureCase> { };

// The failure's own text after "Erreur ! "; the window opens all the same,
// with the picture of the last successful show.
TEST_P(PreviewFailures, AreReportedAndTheWindowStillOpensWithItsPicture)
{
    usePage(60, 120);
    showPreview();
    const QImage drawn = wholePicture();
    closePreview();

    GetParam().breakSomething(printer, fields);
    // Worked out after the breakage, since an intact printer would have no failure to report.
    const std::string expected = kErrorPrefix + GetParam().failureText(printer);
    notices.texts.clear();
    showPreview();
    EXPECT_EQ(notices.texts, std::vector<std::string>{expected});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(wholePicture(), drawn);
    // A failed show must not leave a print job open behind it.
    EXPECT_FALSE(printer.jobInProgress());
}

// The view takes only a page that draws: a page whose drawing fails is
// refused with the drawing's own failure, for the show to report, and the
// view keeps its page and its picture. No paint has a failure to hide.
TEST_F(PreviewWindow, TheViewRefusesAPageThatCannotBeDrawnAndKeepsItsOwn)
{
    usePage(60, 120);
    showPreview();
    ASSERT_TRUE(view()->page());
    const QImage drawn = wholePicture();
    const PreviewPage shown = *view()->page();

    fields.increment = 0;
    // Resolution and size are those of the page on view, so the zero step is what makes this page
    // fail to draw.
    const PreviewPage failing(shown.dotsPerInch(), shown.size(), sheet, fields);
    try {
        view()->setPage(failing);
        ADD_FAILURE() << "the view took a page that cannot be drawn";
    } catch (const SheetFailure &failure) {
        EXPECT_STREQ(failure.what(), kFloatZeroDivide);
    }
    // setPage() has to check the drawing before it replaces anything. The page is asserted to be
    // there before the next line reads through it.
    ASSERT_TRUE(view()->page());
    EXPECT_EQ(view()->page()->step(), shown.step());
    EXPECT_EQ(wholePicture(), drawn);
}

// What the printer itself says when asked.
std::string printerFailure(Printer &printer)
{
    try {
        // The value is thrown away: the statement is there to make the printer look up its
        // destination and fail.
        printer.takePageSetup().resolution;
    } catch (const OutputFailure &failure) {
        return failure.what();
    }
    // Becomes part of the expected notice, so a case whose printer works after all fails with a
    // text that says why.
    return "(the printer did not fail)";
}

// For the last case, 5,000,000 cm times 1200 / 2.54 pixels per cm is about 2,362,000,000 pixels,
// above the signed 32-bit limit of 2,147,483,647.
INSTANTIATE_TEST_SUITE_P(
    PreviewErrors, PreviewFailures,
    testing::Values(
        // The tests' spooler address leads nowhere.
        FailureCase{"PrinterUnreachable",
                    [](Printer &printer, FakeInputs &) {
                        PrintDestination queue;
                        queue.kind = PrintDestination::Kind::Queue;
                        queue.name = QStringLiteral("galbures-absent");
                        printer.setDestination(queue);
                    },
                    printerFailure},
        FailureCase{"StepOfZero", [](Printer &, FakeInputs &fields) { fields.increment = 0; },
                    [](Printer &) { return std::string(kFloatZeroDivide); }},
        // 50 km at 1200 dpi is more device pixels than 32 bits hold.
        FailureCase{"DeviceRadiusOverflows",
                    [](Printer &, FakeInputs &fields) { fields.maximum = 5000000; },
                    [](Printer &) { return std::string(kFloatOverflow); }}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// The labels are 8 points at the printer's resolution, so any part of the
// preview is the printed page, pixel for pixel.
struct PixelCase {
    const char *name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t increment;
    bool millimetres;
    // Scroll positions in page pixels for the top left corner of the view. They must lie within
    // the bars' ranges: with a page of 3000 x 4000, x can be at most 3000 less the width of the
    // view.
    std::vector<QPoint> places; // besides the first view
};

void PrintTo(const PixelCase &c, std::ostream *os) { *os << c.name; }

class PixelForPixel : public PreviewWindow, public testing::WithParamInterface<PixelCase> { };

TEST_P(PixelForPixel, ShowsThePrintedPage)
{
    usePage(180, 240); // 3000 x 4000 at 1200 dpi
    fields.minimum = GetParam().minimum;
    fields.maximum = GetParam().maximum;
    fields.increment = GetParam().increment;
    fields.millimetres = GetParam().millimetres;
    showPreview();

    // The reference is drawn directly with DrawArcSheet on an image of the full page, without the
    // window, its scrolling or its painting. The preview is then held against cuts from it.
    QImage printed(printer.takePageSetup().printableArea.size(), QImage::Format_RGB32);
    printed.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read. The surface is declared after
        // the painter it draws with, so it is destroyed first.
        SheetParameters printedSheet;
        printedSheet.PixelsPerMm = PixelsPerMmFor(kPdfDotsPerInch);
        printedSheet.PixelsPerCm = PixelsPerCmFor(printedSheet.PixelsPerMm);
        printedSheet.MinRadius = fields.minimum;
        printedSheet.MaxRadius = fields.maximum;
        QPainter painter(&printed);
        QtSurface page(painter, kPdfDotsPerInch, printed.rect());
        DrawArcSheet(page, printed.width(), printedSheet, fields);
    }

    // The first place is where the show itself centred the page, so the opening view is compared
    // too.
    std::vector<QPoint> places{QPoint(horizontal()->value(), 0)};
    places.insert(places.end(), GetParam().places.begin(), GetParam().places.end());
    for (const QPoint place : places) {
        SCOPED_TRACE(testing::Message() << "at " << place.x() << "," << place.y());
        horizontal()->setValue(place.x());
        vertical()->setValue(place.y());
        // A bar silently clamps a value outside its range. Without this check, a place too far out
        // would be compared at a position other than the one named.
        ASSERT_EQ(QPoint(horizontal()->value(), vertical()->value()), place);
        const QImage seen = visiblePicture();
        const QImage expected = printed.copy(QRect(place, seen.size()));
        ASSERT_GT(darkPixels(expected), 100) << "nothing drawn here to compare";
        // Compared inside EXPECT_TRUE so that a failure prints the count and the box of the
        // differing pixels instead of the images themselves.
        EXPECT_TRUE(seen == expected) << differences(seen, expected);
    }

    // Scrolling paints only the strips that come into view; together with
    // what was moved they still make the printed page, with no seam.
    horizontal()->setValue(1000);
    vertical()->setValue(0);
    QCoreApplication::processEvents();
    // Each round moves the page down by one increment and right by 37 pixels, 444 in all, so
    // strips are exposed along both edges. Events are processed in every round; otherwise the
    // updates would merge into one paint and no strips would be tested.
    for (int notch = 0; notch < 12; ++notch) {
        turnWheel(box()->viewport(), -kNotch);
        horizontal()->setValue(horizontal()->value() + 37);
        QCoreApplication::processEvents();
    }
    // Taken from the screen because a fresh grab would paint the view in one piece and hide any
    // seam.
    const QImage onScreen = shownOnScreen();
    const QImage expected =
        printed.copy(QRect(QPoint(horizontal()->value(), vertical()->value()), onScreen.size()));
    ASSERT_GT(darkPixels(expected), 100);
    EXPECT_TRUE(onScreen == expected) << differences(onScreen, expected);
}

// The two sheets sit at opposite ends of the scale. Radii of 5 to 40 mm are about 236 to 1890
// pixels, while 100 to 130 cm are about 47,000 to 61,000 on a page 3000 wide.
INSTANTIATE_TEST_SUITE_P(
    Sheets, PixelForPixel,
    testing::Values(PixelCase{"SmallDomes",
                              5,
                              40,
                              5,
                              true,
                              // At 786,194 the top of the largest dome is
                              // drawn through a translation that rounds one
                              // of its midpoints differently.
                              {QPoint(1200, 900), QPoint(1100, 2300), QPoint(2200, 1500),
                               QPoint(786, 194)}},
                    // Domes of a metre and more, nearly straight across the
                    // page, are drawn in the longest lines; the page's own
                    // edges cut them.
                    PixelCase{"MetreWideDomes",
                              100,
                              130,
                              10,
                              false,
                              {QPoint(0, 400), QPoint(2225, 700), QPoint(1100, 800)}}),
    [](const testing::TestParamInfo<PixelCase> &info) { return info.param.name; });

TEST_F(PreviewWindow, ZoomKeysScaleTheDrawingAndTheRanges)
{
    usePage(595, 842); // A4, 9917 x 14033
    ASSERT_TRUE(showActive());

    struct Step {
        const char *keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double expectedZoom;
    };
    // The steps build on one another: down from 1 to 2/3 and 1/2, reset, up to 3/2 and 2, reset.
    // Ctrl+= zooms in just as Ctrl++ does, for keyboards where plus needs Shift.
    const Step steps[] = {
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, 2.0 / 3},
        {"Ctrl+- again", Qt::Key_Minus, Qt::ControlModifier, 1.0 / 2},
        {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 1.0},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, 3.0 / 2},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, 2.0},
        {"Ctrl+0 back", Qt::Key_0, Qt::ControlModifier, 1.0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.keys);
        press(step.key, step.modifiers);
        EXPECT_DOUBLE_EQ(form.zoom(), step.expectedZoom);
        // The expected size comes from the same function the view offers, so this checks that
        // widget and ranges agree with it, not how it rounds. Even at 1/2 the page is about 4959 x
        // 7017, larger than the view both ways, so neither maximum falls to zero.
        const QSize scaled = PageView::scaledSize(QSize(9917, 14033), step.expectedZoom);
        EXPECT_EQ(view()->size(), scaled);
        EXPECT_EQ(horizontal()->maximum(), scaled.width() - visibleExtent().width());
        EXPECT_EQ(vertical()->maximum(), scaled.height() - visibleExtent().height());
    }

    // Zoomed, the wheel still moves by Increment.
    press(Qt::Key_Minus, Qt::ControlModifier);
    vertical()->setValue(100);
    turnWheel(box()->viewport(), -kNotch);
    EXPECT_EQ(vertical()->value(), 100 + box()->verticalIncrement());

    // Zooming keeps the page point in the middle of the view where it is.
    const QSize seen = visibleExtent();
    // Position plus half the view is the middle in zoomed pixels, and dividing by the zoom turns
    // it into page pixels. The tolerance is one pixel of the view, which at a zoom of 1/2 is two
    // page pixels.
    const double middleBefore = (vertical()->value() + seen.height() / 2.0) / form.zoom();
    press(Qt::Key_Minus, Qt::ControlModifier);
    const double middleAfter = (vertical()->value() + seen.height() / 2.0) / form.zoom();
    EXPECT_NEAR(middleAfter, middleBefore, 1.0 / form.zoom());

    press(Qt::Key_F, Qt::NoModifier);
    // Height is the tighter side: at most 506 pixels of window for 14033 of page gives about
    // 0.036.
    EXPECT_LT(form.zoom(), 0.05);
    EXPECT_EQ(horizontal()->maximum(), 0);
    EXPECT_EQ(vertical()->maximum(), 0);
    // The size the viewport has without scroll bars, since a page that fits needs none. One side
    // must match it exactly, while the other may fall short because the page keeps its
    // proportions.
    const QSize room = box()->maximumViewportSize();
    EXPECT_TRUE(view()->width() == room.width() || view()->height() == room.height());
    EXPECT_GT(darkPixels(wholePicture()), 100) << "labels and arcs drawn at the zoom";

    // The no-break space after F ties the match to the key as listed, so a capital F inside a word
    // does not count.
    for (const char *keys : {"Ctrl++", "Ctrl+-", "Ctrl+0", "F\u00a0"})
        EXPECT_TRUE(box()->toolTip().contains(QString::fromUtf8(keys))) << keys;
}

// The page point at the middle of the view, in page pixels.
QPointF middleOfView(const TForm2 &form, const QWidget &viewport, const PageView &view)
{
    // The page's place in the viewport is negative once scrolled, so subtracting it gives the
    // distance from the page's corner. At (-3000,-5000) with a view of 760 x 490 and zoom 1, the
    // result is (3380,5245). This also holds for a page narrower than the view, where the bar
    // stays at 0 and tells nothing.
    return (QRectF(viewport.rect()).center() - QPointF(view.pos())) / form.zoom();
}

TEST_F(PreviewWindow, ZoomKeepsThePointAtTheMiddleOfTheViewAndFCentresThePage)
{
    usePage(595, 842); // A4, 9917 x 14033
    ASSERT_TRUE(showActive());
    const auto middle = [this] { return middleOfView(form, *box()->viewport(), *view()); };

    horizontal()->setValue(3000);
    vertical()->setValue(5000);
    const QPointF start = middle();
    struct Step {
        const char *keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Step steps[] = {{"Ctrl++", Qt::Key_Plus, Qt::ControlModifier},
                          {"Ctrl++ again", Qt::Key_Plus, Qt::ControlModifier},
                          {"Ctrl+0 after zooming in", Qt::Key_0, Qt::ControlModifier},
                          {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier},
                          {"Ctrl+- again", Qt::Key_Minus, Qt::ControlModifier},
                          {"Ctrl+0 after zooming out", Qt::Key_0, Qt::ControlModifier}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.keys);
        const QPointF before = middle();
        press(step.key, step.modifiers);
        // The view moves by whole pixels of the new zoom.
        const double slack = 0.5 / form.zoom() + 1e-6;
        // Rounding the position to a whole pixel shifts the middle by up to half a view pixel,
        // which is one page pixel at a zoom of 1/2. The added 1e-6 absorbs floating-point error.
        EXPECT_NEAR(middle().x(), before.x(), slack);
        EXPECT_NEAR(middle().y(), before.y(), slack);
    }
    EXPECT_DOUBLE_EQ(form.zoom(), 1.0);
    // Wider than a single step's slack at this zoom, because the roundings of six steps can add
    // up.
    EXPECT_NEAR(middle().x(), start.x(), 2.0);
    EXPECT_NEAR(middle().y(), start.y(), 2.0);

    // F: the whole page in the middle of the window.
    press(Qt::Key_F, Qt::NoModifier);
    const double fit = form.zoom();
    ASSERT_LT(fit, 0.05);
    const QPointF pageCentre = QRectF(view()->geometry()).center();
    const QPointF viewCentre = QRectF(box()->viewport()->rect()).center();
    EXPECT_NEAR(pageCentre.x(), viewCentre.x(), 1.0);
    EXPECT_NEAR(pageCentre.y(), viewCentre.y(), 1.0);

    // Zooming in from there brings a scroll bar back and keeps the place
    // along it; across, the page still narrower than the view stays in its
    // middle.
    for (int notch = 0; notch < 2; ++notch) {
        SCOPED_TRACE(testing::Message() << "Ctrl++ number " << notch + 1 << " after F");
        const QPointF before = middle();
        press(Qt::Key_Plus, Qt::ControlModifier);
        // The page is taller than wide and the window wider than tall, so height outgrows the view
        // first. After two notches the width still fits, which is the mixed state wanted here.
        ASSERT_GT(vertical()->maximum(), 0);
        ASSERT_EQ(horizontal()->maximum(), 0);
        EXPECT_NEAR(middle().y(), before.y(), 0.5 / form.zoom() + 1e-6);
        EXPECT_NEAR(QRectF(view()->geometry()).center().x(),
                    QRectF(box()->viewport()->rect()).center().x(), 1.0);
    }

    // Back to 1:1 on the middle of the page, not on one of its corners.
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(form.zoom(), 1.0);
    // At the fitted zoom one view pixel covers 1 / fit page pixels, more than 20, so the middle
    // cannot be recovered more closely than that.
    EXPECT_NEAR(middle().x(), 9917 / 2.0, 1.0 / fit);
    EXPECT_NEAR(middle().y(), 14033 / 2.0, 1.0 / fit);
}

TEST_F(PreviewWindow, LeavesAChosenPdfFileUntouched)
{
    const QByteArray original("%PDF-1.4\n% the user's own file\n");
    {
        QFile file(chosenFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(original), original.size());
    }
    const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        // The time is set through a second open, after the first has flushed and closed the file,
        // since a later write would move the modification time again. An old date makes even a
        // rewrite with the same bytes visible.
        QFile file(chosenFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    for (int preview = 0; preview < 3; ++preview) {
        showPreview();
        closePreview();
    }

    QFile file(chosenFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
    EXPECT_EQ(file.fileTime(QFileDevice::FileModificationTime), longAgo);
    // Previewing must leave nothing beside the file either, such as a temporary output.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("chosen.pdf")});
}

TEST_F(PreviewWindow, OpensCentredThenWhereAndAsLargeAsItWasClosed)
{
    EXPECT_EQ(form.size(), QSize(775, 506));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Galbures - Aperçu avant impression"));

    // exec() as the main window does; the close box ends it with "cancel".
    QTimer::singleShot(0, &form, [this] { form.close(); });
    // exec() blocks in its own event loop. The close queued just before runs inside that loop and
    // ends it; placed after this line, it would not be reached.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());

    const QRect screen = form.screen()->availableGeometry();
    // Compares centres by the sum of the horizontal and vertical distances. Two pixels leave room
    // for halves lost to rounding on each axis.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 2);

    showPreview();
    const QRect placed(QPoint(40, 30), QSize(600, 420));
    form.setGeometry(placed);
    QCoreApplication::processEvents();
    closePreview();
    showPreview();
    // Geometry leaves the frame out, so this compares the inner rectangle, both place and size,
    // after a close and a new show.
    EXPECT_EQ(form.geometry(), placed);
}

// What a screen reader is told of the preview: how many arcs, whether they
// lie whole on the page, the zoom and its keys; told again at each zoom.
struct ArcsCase {
    const char *why;
    std::int32_t minimum, maximum, step;
    const char *told;
};

// The count is (maximum - minimum) / step + 1, so 20 to 30 by 5 makes 3 arcs. An arc fits if twice
// its radius is within 21.2 mm: 10 needs 20 mm and fits, 11 needs 22 mm and is cut, which leaves
// 10 of the 15 whole. A lone arc has its own singular wording.
TEST_F(PreviewWindow, DescriptionTellsTheArcsWhetherTheyFitAndTheZoom)
{
    // The page is 1000 device pixels wide at 1200 dpi, 21.2 mm: a half
    // circle of up to 10 mm radius lies whole on it.
    const ArcsCase cases[] = {
        {"all fit", 1, 10, 1, "10 arcs, tous entiers sur la page."},
        {"the five largest are cut", 1, 15, 1,
         "15 arcs, dont 10 entiers sur la page\u00a0: les autres sont coupés."},
        {"all are cut", 20, 30, 5, "3 arcs, tous coupés par les bords de la page."},
        {"one that fits", 5, 5, 1, "1 arc, entier sur la page."},
        {"one that is cut", 20, 20, 1, "1 arc, coupé par le bord de la page."},
    };
    fields.millimetres = true;
    for (const ArcsCase &c : cases) {
        SCOPED_TRACE(c.why);
        fields.minimum = c.minimum;
        fields.maximum = c.maximum;
        fields.increment = c.step;
        showPreview();
        const QString told = form.accessibleDescription();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8("Zoom\u00a0: 100\u00a0%.")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Ctrl++"))) << told.toStdString();
        // The scroll box carries the same text as the window, so the two have to be updated
        // together.
        EXPECT_EQ(box()->accessibleDescription(), told);
        closePreview();
    }

    ASSERT_TRUE(showActive());
    // The description must change on the key press itself, without another show. The zoom of 2/3
    // reads as 66,67 with the French decimal comma.
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(
        form.accessibleDescription().contains(QString::fromUtf8("Zoom\u00a0: 66,67\u00a0%.")))
        << form.accessibleDescription().toStdString();
    EXPECT_EQ(horizontal()->accessibleName(), QString::fromUtf8("Défilement horizontal"));
    EXPECT_EQ(vertical()->accessibleName(), QString::fromUtf8("Défilement vertical"));
    EXPECT_EQ(box()->focusPolicy(), Qt::NoFocus) << "the window keeps the keyboard";
}

} // namespace
} // namespace galbures::test
