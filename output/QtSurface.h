#pragma once

#include "DrawingSurface.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;

namespace galbures {

// The platform's 8-point sans face: "MS Sans Serif" on Windows, Liberation
// Sans elsewhere.
QString LabelFamily();
// The labels' font: that face, requested at 8 points for the resolution of
// the surface it is drawn on.
QFont LabelFont(int dotsPerInch);
// The full character cell of that font, from metrics of LabelFont(): every
// surface's text height.
std::int32_t LabelCellHeight(const QFontMetrics &labelMetrics);

// The outline the Windows Arc primitive strokes, in page pixels (y
// downwards): the ellipse inscribed in the box from `corner1` to `corner2`,
// spanning exactly from one corner to the other, from where the ray from its
// centre through `startRay` meets it, counter-clockwise as seen on the page,
// to where the ray through `endRay` meets it; the whole ellipse when the two
// rays are the same. It holds cubic segments only where the ellipse can
// fall inside `area`, and is empty when the box is flat or the ellipse
// cannot reach the area. `raster`: the shorter, snapped segments of a
// raster device (see QtSurface); otherwise the segments are of a length
// fixed on paper, as many at any `dotsPerInch`. `stretch`, a scale along
// the page's axes (positive factors) and a shift, is applied to the
// ellipse: the outline, and `area`, are in the stretched coordinates.
QPainterPath ArcPath(QPoint corner1, QPoint corner2, QPoint startRay, QPoint endRay,
                     const QRectF &area, bool raster, int dotsPerInch,
                     const QTransform &stretch = QTransform());

// A drawing surface over a QPainter whose coordinates are the page's device
// pixels (the painter may add a zoom of its own). `visibleArea`, in the same
// device pixels, is the part of the page that can be seen: arcs are built
// only where they can fall inside it, so that a huge arc costs a few
// segments and a printed job holds only on-page geometry.
//
// On a raster device no line the rasteriser draws of an arc is longer than
// kRasterLineLength page pixels, and the arcs' points are such that a shift
// by whole pixels changes none of its arithmetic: a part of the page drawn,
// shifted, on an image that reaches that far around it (plus the pen's
// reach) and stops at the page's edges comes out pixel for pixel as in the
// page drawn whole.
//
// `stretch` (a calibration: a scale along the page's axes about a centre)
// is applied to the points of the arcs and lines before they reach the
// painter, so that the pen stays one device pixel and the device strokes the
// outline as exactly as an unstretched one; the labels are drawn through it.
class QtSurface final : public DrawingSurface {
public:
    QtSurface(QPainter &painter, int dotsPerInch, const QRect &visibleArea,
              const QTransform &stretch = QTransform());

    static constexpr int kRasterLineLength = 64;

    std::int32_t textHeight(const std::string &text) override;
    std::int32_t textWidth(const std::string &text) override;
    void textOut(std::int32_t x, std::int32_t y, const std::string &text) override;
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override;
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

private:
    QPainter &m_painter;
    QFont m_font;
    QFontMetrics m_metrics;
    std::int32_t m_cellHeight;
    QRect m_visibleArea;
    QTransform m_stretch;
    QRectF m_stretchedArea; // the visible area, stretched
    int m_dotsPerInch;
    bool m_raster;
    // The last text measured, and its width.
    std::optional<std::string> m_measured;
    std::int32_t m_measuredWidth = 0; // drawing on pixels, not on a printed or recorded page
};

} // namespace galbures
