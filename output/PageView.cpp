#include "PageView.h"

#include "ArcSheet.h"
#include "DrawingSurface.h"
#include "QtSurface.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

namespace galbures {

namespace {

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

private:
    std::int32_t m_height = 0;
};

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
    CheckingSurface surface(m_dotsPerInch);
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this);
}

void PreviewPage::draw(QPainter &painter, const QRect &pageArea) const
{
    QtSurface surface(painter, m_dotsPerInch, pageArea);
    DrawArcSheet(surface, m_pageSize.width(), m_sheet, *this);
}

PageView::PageView(QWidget *parent) : QWidget(parent) {}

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
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setClipRegion(event->region());
    // From here on the painter speaks the page's device pixels.
    painter.scale(m_zoom, m_zoom);
    try {
        m_page->draw(painter, pageAreaOf(event->rect()));
    } catch (const std::exception &) {
        // The show that made this page checked it; a repaint has no one to
        // tell, and a blank page is the honest picture of a failed drawing.
    }
}

} // namespace galbures
