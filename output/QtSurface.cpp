#include "QtSurface.h"

#include "Units.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace galbures {

namespace {

#ifdef Q_OS_WIN
// Windows' 8-point dialog face; Windows maps it to its outline successor.
constexpr const char *kLabelFamily = "MS Sans Serif";
#else
constexpr const char *kLabelFamily = "Liberation Sans";
#endif
constexpr int kLabelPoints = 8;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullTurn = 2.0 * kPi;

// Longest cubic segment, in radians of the ellipse's angle: at 5 degrees a
// cubic departs from the true circle by about 1e-11 of its radius.
constexpr double kMaxSegmentAngle = 5.0 * kPi / 180.0;
// Longest cubic segment on a printed or recorded page, in inches: 1024
// device pixels at 1200 dpi (21.7 mm). A flattener that cuts a cubic into
// at most 32 lines keeps them within a small fraction of a pixel at 1200 dpi
// (and within a micrometre at every resolution) of the curve, for the
// radius of a whole page and of many metres alike. The length is the same
// on paper at every resolution, so that a page holds as many segments at
// 9600 dpi as at 300.
constexpr double kMaxSegmentInches = 1024.0 / 1200.0;
// On a raster device, shorter: the rasteriser cuts a line that crosses its
// device's edge and draws what is left a pixel aside here and there, so a
// page drawn in parts on small images matches the page drawn whole only
// where every line that lights a pixel of the part lies whole on the image.
// No line is longer than its segment's chord.
constexpr double kRasterSegmentLength = QtSurface::kRasterLineLength;
// On a raster device, the points of the segments in whole 1/1024ths of a
// page pixel. The rasteriser splits each cubic into lines by halving it, up
// to six times; points with so few bits have every midpoint exact, so a page
// drawn through a translation (a part of it on an image of its own) splits
// and steps exactly as the page drawn whole. Otherwise a sum rounded one
// way in one place and the other way in the other now and then turns a line
// a pixel aside.
constexpr double kRasterGrid = 1.0 / 1024;

// Windows' MulDiv: number * numerator / denominator rounded half away from
// zero, with a 64-bit intermediate.
int mulDiv(int number, int numerator, int denominator)
{
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + std::llabs(half)) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// The axis-aligned ellipse, with its angle t measured counter-clockwise as
// seen on the page (the page's y runs downwards).
struct Ellipse {
    double cx;
    double cy;
    double a; // horizontal semi-axis
    double b; // vertical semi-axis

    QPointF point(double t) const { return {cx + a * std::cos(t), cy - b * std::sin(t)}; }
    QPointF tangent(double t) const { return {-a * std::sin(t), -b * std::cos(t)}; }

    // The angle where the ray from the centre along (dx, up) meets the ellipse.
    double rayAngle(double dx, double up) const { return std::atan2(up * a, dx * b); }
};

// Whether the rays from the centre through two points (coordinates doubled,
// relative to the doubled centre, so that they stay integers) are the same:
// the two directions reduced to lowest terms are equal.
bool sameRay(long long dx1, long long dy1, long long dx2, long long dy2)
{
    const long long g1 = std::gcd(dx1, dy1);
    const long long g2 = std::gcd(dx2, dy2);
    if (g1 == 0 || g2 == 0)
        return g1 == g2;
    return dx1 / g1 == dx2 / g2 && dy1 / g1 == dy2 / g2;
}

// The pieces of the arc, as offsets from its start angle within [0, sweep],
// where the ellipse can fall inside `area`. The ellipse enters and leaves the
// rectangle only where it crosses one of the four edge lines, so the cuts
// there split the sweep into pieces that are wholly inside or outside.
class VisiblePieces {
public:
    VisiblePieces(const Ellipse &e, double start, double sweep, const QRectF &area)
    {
        std::array<double, kMaxCuts> cuts{};
        std::size_t cutCount = 0;
        cuts[cutCount++] = 0.0;
        cuts[cutCount++] = sweep;
        const auto cut = [&](double t) {
            double u = std::fmod(t - start, kFullTurn);
            if (u < 0)
                u += kFullTurn;
            if (u > 0 && u < sweep)
                cuts[cutCount++] = u;
        };
        // Products of differences keep the square roots accurate when the
        // ellipse is huge and only grazes the area.
        for (const double x : {area.left(), area.right()}) {
            const double dx = x - e.cx;
            if (std::abs(dx) <= e.a) {
                const double up = std::sqrt((e.a - dx) * (e.a + dx)) * (e.b / e.a);
                cut(e.rayAngle(dx, up));
                cut(e.rayAngle(dx, -up));
            }
        }
        for (const double y : {area.top(), area.bottom()}) {
            const double up = e.cy - y;
            if (std::abs(up) <= e.b) {
                const double dx = std::sqrt((e.b - up) * (e.b + up)) * (e.a / e.b);
                cut(e.rayAngle(dx, up));
                cut(e.rayAngle(-dx, up));
            }
        }
        std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(cutCount));

        for (std::size_t i = 0; i + 1 < cutCount; ++i) {
            const double from = cuts[i];
            const double to = cuts[i + 1];
            if (!(to > from) || !area.contains(e.point(start + (from + to) / 2)))
                continue;
            if (m_count > 0 && m_pieces[m_count - 1].to == from)
                m_pieces[m_count - 1].to = to;
            else
                m_pieces[m_count++] = {from, to};
        }
    }

    struct Piece {
        double from;
        double to;
    };
    const Piece *begin() const { return m_pieces.data(); }
    const Piece *end() const { return m_pieces.data() + m_count; }

private:
    // The start and end of the sweep, and two crossings for each edge line.
    static constexpr std::size_t kMaxCuts = 2 + 4 * 2;

    std::array<Piece, kMaxCuts> m_pieces{};
    std::size_t m_count = 0;
};

// The arc as a chain of short cubic Bézier segments on a grid of angles
// fixed by the arc alone. Only the segments that reach a visible piece are
// built, but they are always the same segments: drawing a page in parts
// (a preview repainting a strip) lights exactly the pixels of drawing it
// whole.
class SegmentGrid {
public:
    // On a raster device the segments are shorter and their points snapped
    // to kRasterGrid (see there).
    SegmentGrid(const Ellipse &e, double start, double sweep, bool raster, int dotsPerInch)
        : m_ellipse(e)
        , m_start(start)
        , m_sweep(sweep)
        , m_raster(raster)
    {
        const double maxLength =
            raster ? kRasterSegmentLength : kMaxSegmentInches * std::max(1, dotsPerInch);
        const double longestAxis = std::max(e.a, e.b);
        m_count = std::max(
            {1.0, std::ceil(sweep / kMaxSegmentAngle), std::ceil(sweep * longestAxis / maxLength)});
        m_delta = sweep / m_count;
        // Control points along the tangents: the classic 4/3 tan(angle / 4).
        m_handle = 4.0 / 3.0 * std::tan(m_delta / 4);
    }

    // The first and one past the last segment that cover [from, to], offsets
    // from the start within [0, sweep].
    double firstCovering(double from) const { return std::floor(from / m_delta); }
    double endCovering(double to) const { return std::min(m_count, std::ceil(to / m_delta)); }

    // Appends segments [first, end) as one subpath.
    void append(QPainterPath &path, double first, double end) const
    {
        QPointF p0 = m_ellipse.point(angle(first));
        QPointF d0 = m_ellipse.tangent(angle(first));
        path.moveTo(snapped(p0));
        for (double k = first + 1; k <= end; ++k) {
            const double t = angle(k);
            const QPointF p1 = m_ellipse.point(t);
            const QPointF d1 = m_ellipse.tangent(t);
            path.cubicTo(snapped(p0 + m_handle * d0), snapped(p1 - m_handle * d1), snapped(p1));
            p0 = p1;
            d0 = d1;
        }
    }

private:
    double angle(double k) const
    {
        return k >= m_count ? m_start + m_sweep : m_start + k * m_delta;
    }

    QPointF snapped(QPointF p) const
    {
        if (!m_raster)
            return p;
        const auto snap = [](double v) { return std::rint(v / kRasterGrid) * kRasterGrid; };
        return {snap(p.x()), snap(p.y())};
    }

    Ellipse m_ellipse;
    double m_start;
    double m_sweep;
    double m_count = 1;
    double m_delta = 0;
    double m_handle = 0;
    bool m_raster;
};

// Page pixels per pixel of the painter's device: above 1 on a zoomed-out
// preview.
double pagePixelsPerDevicePixel(const QPainter &painter)
{
    const double scale = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    return scale > 0 && scale < 1 ? 1 / scale : 1.0;
}

// One page pixel wide; where the painter shrinks the page, one pixel of its
// device instead, or the lines would vanish.
QPen sheetPen(const QPainter &painter)
{
    QPen pen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    if (pagePixelsPerDevicePixel(painter) > 1)
        pen.setCosmetic(true);
    return pen;
}

} // namespace

QString LabelFamily() { return QString::fromLatin1(kLabelFamily); }

QFont LabelFont(int dotsPerInch)
{
    QFont font(LabelFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setPixelSize(
        std::max(1, mulDiv(kLabelPoints, dotsPerInch, static_cast<int>(kPointsPerInch))));
    // The widths are those of the plain advances, unhinted, so that a page
    // measures the same on a printer, in a PDF and in a preview image.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The metrics come from the font alone, not from the painter's device: with
// a size in pixels they are the same on every device of the same resolution.
std::int32_t LabelCellHeight(const QFontMetrics &labelMetrics)
{
    return labelMetrics.ascent() + labelMetrics.descent();
}

QPainterPath ArcPath(QPoint corner1, QPoint corner2, QPoint startRay, QPoint endRay,
                     const QRectF &area, bool raster, int dotsPerInch, const QTransform &stretch)
{
    // The corners as given: the ellipse spans exactly from one to the other
    // (a QRect built from two points would be one pixel wider).
    const QRectF bounds = QRectF(QPointF(corner1), QPointF(corner2)).normalized();
    if (bounds.width() <= 0 || bounds.height() <= 0 || !stretch.mapRect(bounds).intersects(area))
        return {};
    const Ellipse e{bounds.center().x(), bounds.center().y(), bounds.width() / 2,
                    bounds.height() / 2};

    // Twice the ray points' offsets from the centre: exact integers.
    const long long sumX = static_cast<long long>(corner1.x()) + corner2.x();
    const long long sumY = static_cast<long long>(corner1.y()) + corner2.y();
    const long long dx3 = 2LL * startRay.x() - sumX, dy3 = 2LL * startRay.y() - sumY;
    const long long dx4 = 2LL * endRay.x() - sumX, dy4 = 2LL * endRay.y() - sumY;

    const double start = e.rayAngle(static_cast<double>(dx3), static_cast<double>(-dy3));
    double sweep = kFullTurn;
    if (!sameRay(dx3, dy3, dx4, dy4)) {
        const double end = e.rayAngle(static_cast<double>(dx4), static_cast<double>(-dy4));
        sweep = std::fmod(end - start, kFullTurn);
        if (sweep <= 0)
            sweep += kFullTurn;
    }

    // Stretched along its axes, the ellipse keeps its angles: a point at
    // angle t goes to the stretched ellipse's point at t.
    const Ellipse stretched{stretch.m11() * e.cx + stretch.dx(),
                            stretch.m22() * e.cy + stretch.dy(), std::abs(stretch.m11()) * e.a,
                            std::abs(stretch.m22()) * e.b};
    const VisiblePieces pieces(stretched, start, sweep, area);
    if (pieces.begin() == pieces.end())
        return {};

    const SegmentGrid grid(stretched, start, sweep, raster, dotsPerInch);
    QPainterPath path;
    double first = 0;
    double end = -1; // no run of segments yet
    for (const auto &piece : pieces) {
        const double pieceFirst = grid.firstCovering(piece.from);
        const double pieceEnd = grid.endCovering(piece.to);
        if (end >= 0 && pieceFirst <= end) {
            end = std::max(end, pieceEnd);
            continue;
        }
        if (end >= 0)
            grid.append(path, first, end);
        first = pieceFirst;
        end = pieceEnd;
    }
    grid.append(path, first, end);
    return path;
}

QtSurface::QtSurface(QPainter &painter, int dotsPerInch, const QRect &visibleArea,
                     const QTransform &stretch)
    : m_painter(painter)
    , m_font(LabelFont(dotsPerInch))
    , m_metrics(m_font)
    , m_cellHeight(LabelCellHeight(m_metrics))
    , m_visibleArea(visibleArea)
    , m_stretch(stretch)
    , m_stretchedArea(stretch.mapRect(QRectF(visibleArea)))
    , m_dotsPerInch(dotsPerInch)
    , m_raster(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster)
{ }

std::int32_t QtSurface::textHeight(const std::string & /*text*/)
{
    // The full character cell, the same for every text.
    return m_cellHeight;
}

std::int32_t QtSurface::textWidth(const std::string &text)
{
    // A label is measured to be placed, then written: shaped once.
    if (!m_measured || *m_measured != text) {
        m_measuredWidth = m_metrics.horizontalAdvance(QString::fromStdString(text));
        m_measured = text;
    }
    return m_measuredWidth;
}

void QtSurface::textOut(std::int32_t x, std::int32_t y, const std::string &text)
{
    // A label wholly off the page would only add to the job; most labels of
    // a long sheet lie below the page.
    const double height = m_cellHeight;
    if (y + height <= m_visibleArea.top() || y > m_visibleArea.bottom())
        return;
    const QRectF cell(x, y, textWidth(text), height);
    if (!cell.intersects(QRectF(m_visibleArea)))
        return;

    m_painter.save();
    // The label's cell and glyphs are stretched with the page.
    if (!m_stretch.isIdentity())
        m_painter.setTransform(m_stretch, true);
    m_painter.fillRect(cell, Qt::white);
    m_painter.setFont(m_font);
    m_painter.setPen(QPen(Qt::black));
    m_painter.drawText(QPointF(x, static_cast<double>(y) + m_metrics.ascent()),
                       QString::fromStdString(text));
    m_painter.restore();
}

void QtSurface::arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4)
{
    const double slack = kPenReach * pagePixelsPerDevicePixel(m_painter);
    const QRectF area = m_stretchedArea.adjusted(-slack, -slack, slack, slack);
    const QPainterPath path =
        ArcPath({x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, area, m_raster, m_dotsPerInch, m_stretch);
    if (path.elementCount() == 0)
        return;

    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(sheetPen(m_painter));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.restore();
}

void QtSurface::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    const double slack = kPenReach * pagePixelsPerDevicePixel(m_painter);
    const QRectF area = m_stretchedArea.adjusted(-slack, -slack, slack, slack);
    const QPointF from = m_stretch.map(QPointF(x1, y1));
    const QPointF to = m_stretch.map(QPointF(x2, y2));
    if (!QRectF(from, to).normalized().adjusted(0, 0, 1, 1).intersects(area))
        return;
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(sheetPen(m_painter));
    m_painter.drawLine(from, to);
    m_painter.restore();
}

} // namespace galbures
