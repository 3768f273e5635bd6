#include "PageView.h"

#include "ArcSheet.h"
#include "DrawingSurface.h"
#include "QtSurface.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <string>

namespace galbures {

namespace {

// Page pixels a one-pixel pen can reach beyond the curve it strokes.
constexpr int kPenReach = 2;

// Answers the label height as the page's surface would and paints nothing:
// the drawing's arithmetic (and so its failures) depends only on that
// height, the page width and the parameters.
class CheckingSurface final : public DrawingSurface {
public:
    explicit CheckingSurface(int dotsPerInch)
    {
        const QFontMetrics metrics(LabelFont(dotsPerInch));
        m_height = metrics.ascent() + metrics.descent();
    }
    std::int32_t textHeight(const std::string &) override { return m_height; }
    std::int32_t textWidth(const std::string &) override { return 0; }
    void textOut(std::int32_t, std::int32_t, const std::string &) override {}
    void arc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, std::int32_t) override
    {
    }
    void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}

private:
    std::int32_t m_height = 0;
};

// Passes to the page's surface only what can reach the exposed area, and
// measures only the labels that do: measuring every label of a long sheet
// costs far more than drawing the few in view. The drawing centres each
// label at x = centre - width / 2 (halved toward zero) with the width it has
// just asked for, so when answered 0 it passes the centre itself, and the
// label's true place is worked out here, as the drawing would have.
//
// What goes through is drawn exactly as on the printed page: the page's
// surface builds each arc where it falls on the whole page, and the
// painter's clip keeps what is exposed.
class ExposedPart final : public DrawingSurface {
public:
    ExposedPart(DrawingSurface &page, const QRect &exposed) : m_page(page), m_exposed(exposed) {}

    std::int32_t textHeight(const std::string &text) override
    {
        return m_height = m_page.textHeight(text);
    }
    std::int32_t textWidth(const std::string &) override { return 0; }
    void textOut(std::int32_t centre, std::int32_t y, const std::string &text) override
    {
        // Glyphs may reach a little outside their cells.
        const std::int32_t margin = m_height / 2;
        if (y + m_height + margin <= m_exposed.top() || y - margin > m_exposed.bottom())
            return;
        const std::int32_t width = m_page.textWidth(text);
        const std::int32_t x = centre - width / 2;
        if (QRect(x, y, width, m_height).adjusted(-margin, -margin, margin, margin)
                .intersects(m_exposed))
            m_page.textOut(x, y, text);
    }
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override
    {
        // The whole ellipse lies within its bounding rectangle.
        const long long left = std::min(x1, x2) - kPenReach;
        const long long right = std::max(x1, x2) + kPenReach;
        const long long top = std::min(y1, y2) - kPenReach;
        const long long bottom = std::max(y1, y2) + kPenReach;
        if (right < m_exposed.left() || left > m_exposed.right() || bottom < m_exposed.top() ||
            top > m_exposed.bottom())
            return;
        m_page.arc(x1, y1, x2, y2, x3, y3, x4, y4);
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        if (std::max(x1, x2) + kPenReach < m_exposed.left() ||
            std::min(x1, x2) - kPenReach > m_exposed.right() ||
            std::max(y1, y2) + kPenReach < m_exposed.top() ||
            std::min(y1, y2) - kPenReach > m_exposed.bottom())
            return;
        m_page.line(x1, y1, x2, y2);
    }

private:
    DrawingSurface &m_page;
    QRect m_exposed;
    std::int32_t m_height = 0;
};

} // namespace

// An RGB32 image whose pixels are anonymous memory reserved without being
// committed: the system gives a memory page only when it is first written,
// and release() hands the written ones back.
class SparseCanvas {
public:
    explicit SparseCanvas(QSize size)
    {
        const qsizetype bytesPerLine = static_cast<qsizetype>(size.width()) * kBytesPerPixel;
        m_length = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
#ifdef Q_OS_UNIX
        void *memory = mmap(nullptr, m_length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED)
            return;
        m_memory = static_cast<uchar *>(memory);
        m_image = QImage(m_memory, size.width(), size.height(), bytesPerLine,
                         QImage::Format_RGB32);
#endif
        // Elsewhere the canvas stays null and the view draws on the window.
    }
    ~SparseCanvas()
    {
        m_image = QImage();
#ifdef Q_OS_UNIX
        if (m_memory)
            munmap(m_memory, m_length);
#endif
    }
    SparseCanvas(const SparseCanvas &) = delete;
    SparseCanvas &operator=(const SparseCanvas &) = delete;

    bool isNull() const { return m_image.isNull(); }
    QSize size() const { return m_image.size(); }
    QImage &image() { return m_image; }

    // Gives back the memory of rows `top` to `bottom`; they read as zero again.
    void release(int top, int bottom)
    {
#ifdef Q_OS_UNIX
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytesPerLine = static_cast<std::size_t>(m_image.bytesPerLine());
        const std::size_t from = static_cast<std::size_t>(top) * bytesPerLine / page * page;
        const std::size_t to =
            std::min(m_length, (static_cast<std::size_t>(bottom) + 1) * bytesPerLine);
        if (to > from)
            madvise(m_memory + from, to - from, MADV_DONTNEED);
#else
        Q_UNUSED(top);
        Q_UNUSED(bottom);
#endif
    }

private:
    static constexpr int kBytesPerPixel = 4;

    uchar *m_memory = nullptr;
    std::size_t m_length = 0;
    QImage m_image;
};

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
    CheckingSurface surface(m_dotsPerInch);
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this);
}

void PreviewPage::setCalibration(const std::optional<Calibration> &calibration)
{
    m_stretch.reset();
    if (calibration)
        m_stretch = CalibrationTransform(*calibration, QRectF(QPoint(0, 0), m_pageSize));
}

void PreviewPage::draw(QPainter &painter, const QRect &pageArea) const
{
    // The printed page's surface, over the whole page as when printing; a
    // stretched page is drawn in its own coordinates, which reach more or
    // less than the page.
    QRect whole(QPoint(0, 0), m_pageSize);
    QRect exposed = pageArea;
    if (m_stretch) {
        painter.setTransform(*m_stretch, true);
        const QTransform back = m_stretch->inverted();
        whole = back.mapRect(QRectF(whole)).toAlignedRect();
        exposed = back.mapRect(QRectF(pageArea)).toAlignedRect();
    }
    QtSurface page(painter, m_dotsPerInch, whole);
    ExposedPart surface(page, exposed);
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this);
}

PageView::PageView(QWidget *parent) : QWidget(parent) {}

PageView::~PageView() = default;

void PageView::setPage(const PreviewPage &page)
{
    m_page = page;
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
    if (!m_page)
        return;
    const QSize size = scaledSize(m_page->size(), m_zoom);
    if (!m_canvas || m_canvas->size() != size) {
        m_canvas.reset();
        m_canvas = std::make_unique<SparseCanvas>(size);
        if (m_canvas->isNull())
            m_canvas.reset();
    }
    resize(size);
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
    const QRect exposed = event->rect().intersected(rect());
    QPainter painter(this);
    if (!m_canvas) {
        // No room for the canvas's address range: straight on the window.
        drawExposed(painter, exposed);
        return;
    }
    {
        QPainter canvas(&m_canvas->image());
        drawExposed(canvas, exposed);
    }
    painter.drawImage(exposed.topLeft(), m_canvas->image(), exposed);
    m_canvas->release(exposed.top(), exposed.bottom());
}

void PageView::drawExposed(QPainter &painter, const QRect &exposed) const
{
    painter.setClipRect(exposed);
    painter.fillRect(exposed, Qt::white);
    // From here on the painter speaks the page's device pixels.
    painter.scale(m_zoom, m_zoom);
    try {
        m_page->draw(painter, pageAreaOf(exposed));
    } catch (const std::exception &) {
        // The show that made this page checked it; a repaint has no one to
        // tell, and a blank page is the honest picture of a failed drawing.
    }
}

} // namespace galbures
