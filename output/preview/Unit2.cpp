#include "Unit2.h"

#include "Announcement.h"
#include "PageSetup.h"
#include "PageView.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "ProgramText.h"
#include "ScrollBox.h"
#include "ShownText.h"
#include "ui_Unit2.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>

namespace galbures {

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// Zoom levels that Ctrl++ and Ctrl+- step through, view pixels per printer
// pixel. At 1200 dpi 1/12 shows a page about as large as at 100 % on screen.
constexpr std::array<double, 17> kZoomSteps = {
    1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
    1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      3.0 / 2,  2.0,      3.0,     4.0};
// Zoom levels closer than this ratio are the same step.
constexpr double kZoomTolerance = 1e-9;

// What a screen reader is told of the preview; U+00A0 before the colons
// and the per cent sign.
const char *const kPaperText = "Page %1 %2, %3 × %4 mm.";
const char *const kPortrait = "portrait";
const char *const kLandscape = "paysage";
const char *const kAllArcsFit = "%1 arcs, tous entiers sur la page.";
const char *const kOneArcFits = "1 arc, entier sur la page.";
const char *const kSomeArcsCut =
    "%1 arcs, dont %2 entiers sur la page\u00a0: les autres sont coupés.";
const char *const kOneArcCut = "1 arc, coupé par le bord de la page.";
const char *const kAllArcsCut = "%1 arcs, tous coupés par les bords de la page.";
const char *const kNoPage = "Aucune page.";
const char *const kZoomText = "Zoom\u00a0: %1\u00a0%.";
const char *const kZoomKeys =
    "Touches\u00a0: Ctrl++ agrandir, Ctrl+- réduire, Ctrl+0 taille réelle, F page entière.";
const char *const kHorizontalBar = "Défilement horizontal";
const char *const kVerticalBar = "Défilement vertical";
const char *const kPageName = "Page";

QString ArcsText(const PreviewPage::ArcsOnPage &arcs)
{
    if (arcs.count == 1)
        return Text(arcs.whole == 1 ? kOneArcFits : kOneArcCut);
    if (arcs.whole == arcs.count)
        return Text(kAllArcsFit).arg(arcs.count);
    if (arcs.whole == 0)
        return Text(kAllArcsCut).arg(arcs.count);
    return Text(kSomeArcsCut).arg(arcs.count).arg(arcs.whole);
}

} // namespace

TForm2::TForm2(Printer &printer, SheetParameters &sheet, const SheetInputs &inputs,
               UserNotice &notice, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TForm2>())
    , m_printer(printer)
    , m_sheet(sheet)
    , m_inputs(inputs)
    , m_notice(notice)
{
    m_ui->setupUi(this);
    m_ui->ScrollBox1->horizontalScrollBar()->setAccessibleName(Text(kHorizontalBar));
    m_ui->ScrollBox1->verticalScrollBar()->setAccessibleName(Text(kVerticalBar));
    m_ui->Image1->setAccessibleName(Text(kPageName));
    describe();
    m_ui->ZoomIn->setShortcuts(
        {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});

    connect(m_ui->ZoomIn, &QAction::triggered, this, &TForm2::zoomIn);
    connect(m_ui->ZoomOut, &QAction::triggered, this, &TForm2::zoomOut);
    connect(m_ui->ActualSize, &QAction::triggered, this, &TForm2::zoomToActualSize);
    connect(m_ui->FitPage, &QAction::triggered, this, &TForm2::zoomToFitPage);

    // The window and the scroll box share the wheel handlers; every part of
    // the scroll box is watched so that no notch reaches Qt's own scrolling.
    for (QObject *wheelTarget : std::initializer_list<QObject *>{
             this, m_ui->ScrollBox1, m_ui->ScrollBox1->viewport(), m_ui->Image1,
             m_ui->ScrollBox1->horizontalScrollBar(), m_ui->ScrollBox1->verticalScrollBar()})
        wheelTarget->installEventFilter(this);
}

TForm2::~TForm2() = default;

void TForm2::setVisible(bool visible)
{
    if (visible && !m_placed) {
        // Centred on the screen the first time only; the explicit place also
        // keeps QDialog from centring it again at later shows, which find it
        // where and as large as it was when it was last closed.
        if (const QScreen *screen = this->screen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                            screen->availableGeometry()));
        m_placed = true;
    }
    QDialog::setVisible(visible);
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window system's own show (after a minimise) is not a new preview.
    if (!event->spontaneous())
        FormShow();
}

void TForm2::FormShow()
{
    RunGuarded(m_printer, m_notice, [this] {
        // The page's size comes from the same answer as the resolution. No
        // job is made and no file touched.
        const std::optional<PageSetup> setup = OpenPage(m_printer, m_sheet, m_inputs, m_notice);
        if (!setup)
            return;
        const PageSetup &pageSetup = *setup;
        PreviewPage page(pageSetup.resolution, pageSetup.printableArea.size(), m_sheet, m_inputs);
        page.setCalibration(pageSetup.calibration);
        m_ui->Image1->setPage(page);
        centreHorizontally();

        const QPageLayout &layout = pageSetup.layout;
        const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
        const QLocale french(QLocale::French);
        m_pageDescription =
            Text(kPaperText)
                .arg(ShownText(layout.pageSize().name()),
                     Text(layout.orientation() == QPageLayout::Landscape ? kLandscape : kPortrait),
                     french.toString(paper.width(), 'g', 4),
                     french.toString(paper.height(), 'g', 4)) +
            QLatin1Char(' ') + ArcsText(page.arcsOnPage());
    });
    describe();
}

QString TForm2::zoomText() const
{
    return Text(kZoomText).arg(
        QLocale(QLocale::French).toString(m_ui->Image1->zoom() * 100, 'g', 4));
}

void TForm2::describe()
{
    const QString description = (m_pageDescription.isEmpty() ? Text(kNoPage) : m_pageDescription) +
                                QLatin1Char(' ') + zoomText() + QLatin1Char(' ') + Text(kZoomKeys);
    setAccessibleDescription(description);
    m_ui->ScrollBox1->setAccessibleDescription(description);
}

int TForm2::centringPosition(int pageRange, int outerWidth) { return (pageRange - outerWidth) / 2; }

void TForm2::centreHorizontally()
{
    // The window's outer width, frame included, is subtracted, not the
    // view's: the page's centre line shows a little right of the view's
    // middle, by half the frames and the vertical bar.
    QScrollBar *bar = m_ui->ScrollBox1->horizontalScrollBar();
    bar->setValue(centringPosition(m_ui->Image1->width(), frameGeometry().width()));
}

void TForm2::ScrollBox1MouseWheelDown(QObject * /*sender*/, Qt::KeyboardModifiers /*shift*/,
                                      const QPoint & /*mousePos*/, bool & /*handled*/)
{
    QScrollBar *bar = m_ui->ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() + m_ui->ScrollBox1->verticalIncrement());
}

void TForm2::ScrollBox1MouseWheelUp(QObject * /*sender*/, Qt::KeyboardModifiers /*shift*/,
                                    const QPoint & /*mousePos*/, bool & /*handled*/)
{
    QScrollBar *bar = m_ui->ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - m_ui->ScrollBox1->verticalIncrement());
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        return handleWheel(watched, static_cast<QWheelEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

// Whole notches go to the handlers, one call each; a wheel that turns in
// smaller steps adds up until it makes a notch. Every vertical turn is taken
// here, so Qt's own wheel scrolling (three lines, a page with Shift) never
// runs; a purely horizontal turn is left to the scroll box.
bool TForm2::handleWheel(QObject *receiver, QWheelEvent *event)
{
    const int turn = event->angleDelta().y();
    if (turn == 0)
        return false;
    m_wheelRemainder += turn;
    const QPoint mousePos = event->position().toPoint();
    bool handled = false;
    while (m_wheelRemainder <= -kWheelNotch) {
        m_wheelRemainder += kWheelNotch;
        ScrollBox1MouseWheelDown(receiver, event->modifiers(), mousePos, handled);
    }
    while (m_wheelRemainder >= kWheelNotch) {
        m_wheelRemainder -= kWheelNotch;
        ScrollBox1MouseWheelUp(receiver, event->modifiers(), mousePos, handled);
    }
    event->accept();
    return true;
}

double TForm2::zoom() const { return m_ui->Image1->zoom(); }

// Keeps the page point at the middle of the view where it is, wherever the
// page sits in the view (a page smaller than the view is not at the scroll
// origin).
void TForm2::setZoom(double zoom)
{
    const double previous = m_ui->Image1->zoom();
    if (!(zoom > 0) || zoom == previous)
        return;
    QWidget *viewport = m_ui->ScrollBox1->viewport();
    const QPointF pagePoint =
        (QRectF(viewport->rect()).center() - QPointF(m_ui->Image1->pos())) / previous;

    m_ui->Image1->setZoom(zoom);
    // A page smaller than the view sits in its middle; at 1:1 it keeps to the
    // top-left corner, where the view at one screen pixel per printer pixel
    // has always started.
    m_ui->ScrollBox1->setAlignment(zoom == 1.0 ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    // The scroll area shows or hides its bars in a queued call: let it, so
    // that the view's size and the ranges are final before placing the view.
    QCoreApplication::sendPostedEvents(m_ui->ScrollBox1, QEvent::MetaCall);

    const QPointF middle = QRectF(viewport->rect()).center();
    m_ui->ScrollBox1->horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(pagePoint.x() * zoom - middle.x())));
    m_ui->ScrollBox1->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(pagePoint.y() * zoom - middle.y())));
    describe();
    Announce(this, zoomText());
}

void TForm2::zoomIn()
{
    const double current = zoom();
    const auto next = std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [current](double step) {
        return step > current * (1 + kZoomTolerance);
    });
    if (next != kZoomSteps.end())
        setZoom(*next);
}

void TForm2::zoomOut()
{
    const double current = zoom();
    const auto next = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(), [current](double step) {
        return step < current * (1 - kZoomTolerance);
    });
    if (next != kZoomSteps.rend())
        setZoom(*next);
}

void TForm2::zoomToActualSize() { setZoom(1.0); }

void TForm2::zoomToFitPage()
{
    const auto &page = m_ui->Image1->page();
    if (!page)
        return;
    // The view's size with no scroll bar, which a fitting page does not need.
    const QSize room = m_ui->ScrollBox1->maximumViewportSize();
    const QSize pageSize = page->size();
    double fit = std::min(static_cast<double>(room.width()) / pageSize.width(),
                          static_cast<double>(room.height()) / pageSize.height());
    // Rounding the scaled size up would bring a scroll bar back.
    while (fit > 0) {
        const QSize scaled = PageView::scaledSize(pageSize, fit);
        if (scaled.width() <= room.width() && scaled.height() <= room.height())
            break;
        fit *= 1 - 1e-6;
    }
    if (fit > 0)
        setZoom(fit);
}

} // namespace galbures
