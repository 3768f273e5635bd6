#include "PageView.h"

#include "ArcSheet.h"
#include "QtSurface.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace galbures {

namespace {

// How far past the exposed part the 1:1 canvas reaches: no line of an arc
// that lights an exposed pixel is cut by the canvas's edges.
constexpr int kCanvasReach = QtSurface::kRasterLineLength + kPenReach;
// The largest part drawn on one canvas, so that the canvas stays small
// whatever is exposed (a grab of the whole page, a huge window).
constexpr int kTileExtent = 1024;
constexpr int kBytesPerPixel = 4;

} // namespace

PreviewPage::PreviewPage(int dotsPerInch, QSize pageSize, const SheetParameters &sheet,
                         const SheetInputs &inputs)
    : m_dotsPerInch(dotsPerInch)
    , m_pageSize(pageSize)
    , m_sheet(sheet)
    , m_step(inputs.step())
    , m_millimetres(inputs.millimetresChosen())
{
}

void PreviewPage::check() const
{
    // A band of no rows: the drawing's arithmetic runs over the labels' real
    // height, and nothing is measured or painted.
    QPainter idle;
    QtSurface surface(idle, m_dotsPerInch, QRect());
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this, VisibleBand{0, -1});
}

namespace {

// Measures with the page's font and notes where each arc falls.
class ArcCounter final : public DrawingSurface {
public:
    ArcCounter(QtSurface &page, QSize pageSize) : m_page(page), m_pageSize(pageSize) { }

    std::int32_t textHeight(const std::string &text) override { return m_page.textHeight(text); }
    std::int32_t textWidth(const std::string &text) override { return m_page.textWidth(text); }
    void textOut(std::int32_t, std::int32_t, const std::string &) override { }
    void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { }
    // The drawn half is the upper one: from the top of the circle down to
    // its centre.
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t,
             std::int32_t, std::int32_t, std::int32_t) override
    {
        ++arcs.count;
        const long long centreY = (static_cast<long long>(y1) + y2) / 2;
        if (x1 >= 0 && y1 >= 0 && x2 <= m_pageSize.width() && centreY <= m_pageSize.height())
            ++arcs.whole;
    }

    PreviewPage::ArcsOnPage arcs;

private:
    QtSurface &m_page;
    QSize m_pageSize;
};

} // namespace

PreviewPage::ArcsOnPage PreviewPage::arcsOnPage() const
{
    QPainter idle;
    QtSurface surface(idle, m_dotsPerInch, QRect());
    ArcCounter counter(surface, m_pageSize);
    DrawArcSheet(counter, m_pageSize.width(), m_sheet, *this);
    return counter.arcs;
}

namespace {

// The page's surface, with the labels copied from their pictures where they
// have one and lie whole within the page's left and top edges (where the
// page itself would cut them).
class PicturedLabels final : public DrawingSurface {
public:
    PicturedLabels(QtSurface &page, QPainter &painter, int dotsPerInch, const QRect &pageArea,
                   LabelPictures &pictures)
        : m_page(page)
        , m_painter(painter)
        , m_dotsPerInch(dotsPerInch)
        , m_pageArea(pageArea)
        , m_pictures(pictures)
    {
    }

    std::int32_t textHeight(const std::string &text) override { return m_page.textHeight(text); }
    std::int32_t textWidth(const std::string &text) override { return m_page.textWidth(text); }
    void textOut(std::int32_t x, std::int32_t y, const std::string &text) override
    {
        if (x >= 0 && y >= 0) {
            const QRect cell(x, y, m_page.textWidth(text), m_page.textHeight(text));
            const QRect shown = cell.intersected(m_pageArea);
            if (shown.isEmpty())
                return;
            const QRect part = shown.translated(-cell.topLeft());
            if (const QImage *picture = m_pictures.pictureOf(m_dotsPerInch, text, part)) {
                m_painter.drawImage(shown.topLeft(), *picture, part);
                return;
            }
        }
        m_page.textOut(x, y, text);
    }
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override
    {
        m_page.arc(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        m_page.line(x1, y1, x2, y2);
    }

private:
    QtSurface &m_page;
    QPainter &m_painter;
    int m_dotsPerInch;
    QRect m_pageArea;
    LabelPictures &m_pictures;
};

// Pictures kept at most: a few screens' worth of labels.
constexpr std::size_t kPictureBudget = 16u << 20; // bytes
constexpr std::size_t kMostPictures = 256;
// The widest strip of a label's picture drawn at once (see drawPart).
constexpr int kLabelStripWidth = 256;

} // namespace

void PreviewPage::setCalibration(const std::optional<Calibration> &calibration)
{
    m_stretch.reset();
    if (calibration)
        m_stretch = CalibrationTransform(*calibration, QRectF(QPoint(0, 0), m_pageSize));
}

void PreviewPage::draw(QPainter &painter, const QRect &pageArea, LabelPictures *pictures) const
{
    // A stretched page is drawn in its own coordinates, as the printer's job
    // draws it; its labels are stretched too, so no picture of them fits.
    QRect area = pageArea;
    if (m_stretch) {
        painter.setTransform(*m_stretch, true);
        area = m_stretch->inverted().mapRect(QRectF(pageArea)).toAlignedRect();
        pictures = nullptr;
    }
    const VisibleBand band{area.top(), area.bottom()};
    QtSurface page(painter, m_dotsPerInch, area);
    if (!pictures) {
        DrawArcSheet(page, m_pageSize.width(), m_sheet, *this, band);
        return;
    }
    PicturedLabels surface(page, painter, m_dotsPerInch, pageArea, *pictures);
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this, band);
}

const QImage *LabelPictures::pictureOf(int dotsPerInch, const std::string &text,
                                       const QRect &part)
{
    const auto key = std::make_pair(dotsPerInch, text);
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        Picture picture;
        const QFontMetrics metrics(LabelFont(dotsPerInch));
        const QString string = QString::fromStdString(text);
        const QRect cell(0, 0, metrics.horizontalAdvance(string), LabelCellHeight(metrics));
        // The pixels the glyphs touch, from the top-left corner of the cell.
        const QRect ink = metrics.tightBoundingRect(string).translated(0, metrics.ascent());
        if (cell.contains(ink) && !cell.isEmpty()) {
            // Left undrawn: each part is drawn, white first, when asked for.
            picture.image = QImage(cell.size(), QImage::Format_RGB32);
            m_bytes += static_cast<std::size_t>(picture.image.sizeInBytes());
        }
        found = m_pictures.emplace(key, std::move(picture)).first;
    }
    Picture &picture = found->second;
    picture.lastUse = ++m_uses;
    if (!picture.image.isNull())
        drawPart(picture, dotsPerInch, text, part.intersected(picture.image.rect()));

    // The least recently used go first, never the one just asked for.
    while ((m_bytes > kPictureBudget || m_pictures.size() > kMostPictures) &&
           m_pictures.size() > 1) {
        auto oldest = m_pictures.begin();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        m_bytes -= static_cast<std::size_t>(oldest->second.image.sizeInBytes());
        m_pictures.erase(oldest);
    }
    return picture.image.isNull() ? nullptr : &picture.image;
}

// Draws what `part` holds that is not drawn yet, in strips no wider than
// kLabelStripWidth: filling the outlines costs more than in proportion to
// the width drawn, so that a few narrow strips cost less than one wide one
// (at 1200 dpi the 757 pixels of a label in a view take about two thirds of
// the time in strips of 256).
void LabelPictures::drawPart(Picture &picture, int dotsPerInch, const std::string &text,
                             const QRect &part)
{
    const QRegion missing = QRegion(part).subtracted(picture.drawn);
    if (missing.isEmpty())
        return;
    QPainter painter(&picture.image);
    QtSurface surface(painter, dotsPerInch, picture.image.rect());
    for (const QRect &rect : missing) {
        for (int left = rect.left(); left <= rect.right(); left += kLabelStripWidth) {
            const int width = std::min(kLabelStripWidth, rect.right() + 1 - left);
            painter.setClipRect(QRect(left, rect.top(), width, rect.height()));
            surface.textOut(0, 0, text);
        }
    }
    picture.drawn += missing;
}

void LabelPictures::clear()
{
    m_pictures.clear();
    m_bytes = 0;
}

PageView::PageView(QWidget *parent) : QWidget(parent) {}

PageView::~PageView() = default;

void PageView::setPage(const PreviewPage &page)
{
    m_page = page;
    m_labels.clear();
    // From now on every exposed pixel is painted, white page and drawing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateSize();
    update();
}

void PageView::setZoom(double zoom)
{
    if (!(zoom > 0) || zoom == m_zoom)
        return;
    m_zoom = zoom;
    updateSize();
    update();
}

QSize PageView::scaledSize(QSize pageSize, double zoom)
{
    const auto scaled = [zoom](int extent) {
        return std::max(1, static_cast<int>(std::lround(extent * zoom)));
    };
    return {scaled(pageSize.width()), scaled(pageSize.height())};
}

void PageView::updateSize()
{
    if (m_page)
        resize(scaledSize(m_page->size(), m_zoom));
}

// The page pixels that show in `viewRect`, rounded outwards, within the page.
QRect PageView::pageAreaOf(const QRect &viewRect) const
{
    const int left = static_cast<int>(std::floor(viewRect.left() / m_zoom));
    const int top = static_cast<int>(std::floor(viewRect.top() / m_zoom));
    const int right = static_cast<int>(std::ceil((viewRect.right() + 1) / m_zoom));
    const int bottom = static_cast<int>(std::ceil((viewRect.bottom() + 1) / m_zoom));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
        .intersected(QRect(QPoint(0, 0), m_page->size()));
}

void PageView::paintEvent(QPaintEvent *event)
{
    if (!m_page)
        return;
    QPainter window(this);
    const QRect exposed = event->rect().intersected(rect());
    if (m_zoom == 1.0)
        paintActualSize(window, exposed);
    else
        paintZoomed(window, exposed);
}

// At 1:1 the view's pixels are the page's.
void PageView::paintActualSize(QPainter &window, const QRect &exposed)
{
    const QRect page(QPoint(0, 0), m_page->size());
    for (int top = exposed.top(); top <= exposed.bottom(); top += kTileExtent) {
        for (int left = exposed.left(); left <= exposed.right(); left += kTileExtent) {
            const QRect part = QRect(left, top, kTileExtent, kTileExtent).intersected(exposed);
            // Where the part meets the page's edges, so does the canvas: a
            // line is cut there as on the page drawn whole.
            const QRect reached =
                part.adjusted(-kCanvasReach, -kCanvasReach, kCanvasReach, kCanvasReach)
                    .intersected(page);
            QImage canvas = canvasOfSize(reached.size());
            {
                QPainter painter(&canvas);
                painter.translate(-reached.topLeft());
                painter.setClipRect(part);
                painter.fillRect(part, Qt::white);
                drawSheet(painter, part, &m_labels);
            }
            window.drawImage(part.topLeft(), canvas, part.translated(-reached.topLeft()));
        }
    }
}

void PageView::paintZoomed(QPainter &window, const QRect &exposed) const
{
    window.setClipRect(exposed);
    window.fillRect(exposed, Qt::white);
    // From here on the painter speaks the page's device pixels.
    window.scale(m_zoom, m_zoom);
    drawSheet(window, pageAreaOf(exposed));
}

void PageView::drawSheet(QPainter &painter, const QRect &pageArea,
                         LabelPictures *pictures) const
{
    try {
        m_page->draw(painter, pageArea, pictures);
    } catch (const std::exception &) {
        // The show that made this page checked it; a repaint has no one to
        // tell, and a blank page is the honest picture of a failed drawing.
    }
}

// An image over memory kept between paints, so that a paint allocates
// nothing once the view has been painted.
QImage PageView::canvasOfSize(QSize size)
{
    const std::size_t bytesPerLine = static_cast<std::size_t>(size.width()) * kBytesPerPixel;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(size.height());
    if (m_canvasMemory.size() < bytes)
        m_canvasMemory.resize(bytes);
    return QImage(m_canvasMemory.data(), size.width(), size.height(),
                  static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB32);
}

} // namespace galbures
