#include "PageView.h"

#include "DrawingSurface.h"
#include "QtSurface.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>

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

PageView::PageView(QWidget *parent)
    : QWidget(parent)
{ }

PageView::~PageView() = default;

void PageView::setPage(const PreviewPage &page)
{
    // Whatever the drawing would throw is thrown here, to the command that
    // shows the page: a paint, which has no one to tell, never fails.
    page.check();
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
                m_page->draw(painter, part, &m_labels);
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
    m_page->draw(window, pageAreaOf(exposed));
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
