#include "PreviewPage.h"

#include "ArcSheet.h"
#include "LabelPictures.h"
#include "PageMapping.h"
#include "QtSurface.h"

#include <QImage>
#include <QPainter>

#include <string>

namespace galbures {

PreviewPage::PreviewPage(int dotsPerInch, QSize pageSize, const SheetParameters &sheet,
                         const SheetInputs &inputs)
    : m_sheet(sheet)
    , m_step(inputs.step())
    , m_millimetres(inputs.millimetresChosen())
{
    m_setup.resolution = dotsPerInch;
    m_setup.printableArea = QRect(QPoint(0, 0), pageSize);
}

void PreviewPage::check() const
{
    // A band of no rows: the drawing's arithmetic runs over the labels' real
    // height, and nothing is measured or painted.
    QPainter idle;
    QtSurface surface(idle, dotsPerInch(), QRect());
    DrawArcSheet(surface, size().width(), m_sheet, *this, VisibleBand{0, -1});
}

namespace {

// Measures the labels' height with the page's font and notes where each arc
// falls; a label's width places only the label.
class ArcCounter final : public DrawingSurface {
public:
    ArcCounter(DrawingSurface &page, QSize pageSize)
        : m_page(page)
        , m_pageSize(pageSize)
    { }

    std::int32_t textHeight(const std::string &text) override { return m_page.textHeight(text); }
    std::int32_t textWidth(const std::string &) override { return 0; }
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
    DrawingSurface &m_page;
    QSize m_pageSize;
};

} // namespace

PreviewPage::ArcsOnPage PreviewPage::arcsOnPage() const
{
    QPainter idle;
    QtSurface surface(idle, dotsPerInch(), QRect());
    return arcsOnPage(surface);
}

PreviewPage::ArcsOnPage PreviewPage::arcsOnPage(DrawingSurface &measuring) const
{
    ArcCounter counter(measuring, size());
    DrawArcSheet(counter, size().width(), m_sheet, *this);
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
    { }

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

} // namespace

void PreviewPage::setCalibration(const std::optional<Calibration> &calibration)
{
    m_setup.calibration = calibration;
}

void PreviewPage::draw(QPainter &painter, const QRect &pageArea, LabelPictures *pictures) const
{
    // A stretched page is drawn in its own coordinates, as the printer's job
    // draws it; its labels are stretched too, so no picture of them fits.
    const MappedPage mapped = MapPageOntoDevice(painter, m_setup, PageDevice::Image, pageArea);
    if (m_setup.calibration)
        pictures = nullptr;
    const QRect &area = mapped.drawnArea;
    const VisibleBand band{area.top(), area.bottom()};
    QtSurface page(painter, dotsPerInch(), area, mapped.stretch);
    if (!pictures) {
        DrawArcSheet(page, size().width(), m_sheet, *this, band);
        return;
    }
    PicturedLabels surface(page, painter, dotsPerInch(), pageArea, *pictures);
    DrawArcSheet(surface, size().width(), m_sheet, *this, band);
}

} // namespace galbures
