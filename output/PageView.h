#pragma once

#include "Calibration.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QRect>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace galbures {

// One rendering of the sheet, frozen when the preview was shown: the
// printer's resolution and printable page size (device pixels), the
// prepared parameters and the fields' step and unit. It can draw any part of
// the page again, identical to the printed page, without asking the main
// window or the printer.
class PreviewPage final : public SheetInputs {
public:
    PreviewPage(int dotsPerInch, QSize pageSize, const SheetParameters &sheet,
                const SheetInputs &inputs);

    int dotsPerInch() const { return m_dotsPerInch; }
    QSize size() const { return m_pageSize; }

    // Draws the page stretched by the printer's calibration about its
    // centre, as the printer's job does.
    void setCalibration(const std::optional<Calibration> &calibration);

    // Runs the drawing's arithmetic over the label font's real height
    // without painting anything: throws exactly what draw() would throw.
    void check() const;
    // Draws the part of the page inside `pageArea` (page device pixels) on a
    // painter whose coordinates are the page's device pixels.
    void draw(QPainter &painter, const QRect &pageArea) const;

    std::int32_t minimumRadius() const override { return m_sheet.MinRadius; }
    std::int32_t maximumRadius() const override { return m_sheet.MaxRadius; }
    std::int32_t step() const override { return m_step; }
    bool millimetresChosen() const override { return m_millimetres; }

private:
    int m_dotsPerInch;
    QSize m_pageSize;
    SheetParameters m_sheet;
    std::int32_t m_step;
    bool m_millimetres;
    std::optional<QTransform> m_stretch;
};

class SparseCanvas;

// The page at its size times the zoom. Paints only the part that is exposed,
// drawing it afresh at the zoom through the printed page's surface: no
// bitmap of the page is ever kept, so memory does not grow with the page.
// Without a page it keeps its designed size and paints nothing.
//
// The exposed part is drawn on a canvas that spans the whole (scaled) page
// but holds memory only where it is painted, and only during one paint.
// Qt's rasteriser places a one-pixel line a pixel differently where the
// line crosses the edge of the device it draws on; on a page-sized canvas
// those edges are the page's own, as when the whole page is drawn at once,
// so every part of the preview is exactly that page.
class PageView final : public QWidget {
    Q_OBJECT

public:
    explicit PageView(QWidget *parent = nullptr);
    ~PageView() override;

    void setPage(const PreviewPage &page);
    const std::optional<PreviewPage> &page() const { return m_page; }

    // View pixels per page device pixel; 1 is the page at its own pixels.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }

    // The page's size at a zoom, in view pixels, never empty.
    static QSize scaledSize(QSize pageSize, double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSize();
    QRect pageAreaOf(const QRect &viewRect) const;
    void drawExposed(QPainter &painter, const QRect &exposed) const;

    std::optional<PreviewPage> m_page;
    double m_zoom = 1.0;
    std::unique_ptr<SparseCanvas> m_canvas; // as large as the view, when the system allows
};

} // namespace galbures
