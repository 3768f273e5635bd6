// The arc's outline as geometry: where it starts and ends, which way it
// turns, how far, and which of the ellipse's extreme points it passes over,
// for arcs in every quadrant, whole ellipses, flat boxes and arcs wider than
// their page. The expected points are worked out here from the rays and the
// ellipse's equation; nothing is drawn.

#include "QtSurface.h"
#include "Units.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace galbures {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Page pixels. The raster grid snaps every point by up to half of 1/1024.
constexpr double kExactTolerance = 1e-6;
constexpr double kRasterTolerance = 1.0 / 1024;

// An area that holds every arc of the tables whole.
const QRectF kEverywhere(-1e6, -1e6, 2e6, 2e6);

// The box's centre and semi-axes, from its corners.
struct Box {
    QPointF centre;
    double a; // horizontal semi-axis
    double b; // vertical semi-axis
};

Box BoxOf(QPoint corner1, QPoint corner2)
{
    return {QPointF(corner1 + corner2) / 2.0, std::abs(corner2.x() - corner1.x()) / 2.0,
            std::abs(corner2.y() - corner1.y()) / 2.0};
}

// Where the ray from the centre through `through` meets the ellipse: the
// point centre + t (dx, dy) with (t dx / a)^2 + (t dy / b)^2 = 1.
QPointF RayMeetsEllipse(const Box &box, QPoint through)
{
    const QPointF d = QPointF(through) - box.centre;
    const double t = 1.0 / std::hypot(d.x() / box.a, d.y() / box.b);
    return box.centre + t * d;
}

// The offset of a page point from the centre, scaled onto the unit circle,
// with y upwards: counter-clockwise on the page is counter-clockwise here.
QPointF Unit(const Box &box, QPointF p)
{
    return {(p.x() - box.centre.x()) / box.a, (box.centre.y() - p.y()) / box.b};
}

double Cross(QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); }
double Dot(QPointF u, QPointF v) { return u.x() * v.x() + u.y() * v.y(); }

// The angle from u to v counter-clockwise, in [0, 2 pi).
double TurnFrom(QPointF u, QPointF v)
{
    const double turn = std::atan2(Cross(u, v), Dot(u, v));
    return turn < 0 ? turn + 2 * kPi : turn;
}

// The points of the path that lie on the curve: each subpath's start and
// each cubic's end, in order.
std::vector<QPointF> OnCurvePoints(const QPainterPath &path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo())
            points.emplace_back(element.x, element.y);
        else if (element.isCurveTo())
            points.emplace_back(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
    }
    return points;
}

// The ellipse's four extreme points, named by the side of the box they touch.
enum Extreme { Right = 1, Top = 2, Left = 4, Bottom = 8 };

QPointF ExtremePoint(const Box &box, Extreme extreme)
{
    switch (extreme) {
    case Right:
        return box.centre + QPointF(box.a, 0);
    case Top:
        return box.centre - QPointF(0, box.b);
    case Left:
        return box.centre - QPointF(box.a, 0);
    case Bottom:
        return box.centre + QPointF(0, box.b);
    }
    return box.centre;
}

// Whether the outline passes over `extreme`: it lies between two successive
// points of the curve, turning counter-clockwise, ends included within
// `onRay` (on the unit circle).
bool PassesOver(const Box &box, const std::vector<QPointF> &points, Extreme extreme, double onRay)
{
    const QPointF e = Unit(box, ExtremePoint(box, extreme));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF from = Unit(box, points[i]);
        const QPointF to = Unit(box, points[i + 1]);
        if (Dot(from, e) > 0 && Cross(from, e) >= -onRay && Cross(e, to) >= -onRay)
            return true;
    }
    return false;
}

struct ArcCase {
    const char *name;
    QPoint corner1, corner2; // the box
    QPoint startRay, endRay; // points on the rays from the centre
    int over;                // the extremes passed over (Extreme flags)
};

void PrintTo(const ArcCase &c, std::ostream *out) { *out << c.name; }

const ArcCase kArcs[] = {
    // A circle of radius 100 about (100, 100).
    {"upper_half_right_to_left", {0, 0}, {200, 200}, {200, 100}, {0, 100}, Right | Top | Left},
    {"lower_half_left_to_right", {0, 0}, {200, 200}, {0, 100}, {200, 100}, Left | Bottom | Right},
    {"first_quadrant", {0, 0}, {200, 200}, {200, 100}, {100, 0}, Right | Top},
    {"second_quadrant", {0, 0}, {200, 200}, {100, 0}, {0, 100}, Top | Left},
    {"third_quadrant", {0, 0}, {200, 200}, {0, 100}, {100, 200}, Left | Bottom},
    {"fourth_quadrant", {0, 0}, {200, 200}, {100, 200}, {200, 100}, Bottom | Right},
    {"three_quadrants_top_to_right",
     {0, 0},
     {200, 200},
     {100, 0},
     {200, 100},
     Top | Left | Bottom | Right},
    {"across_the_rightward_ray", {0, 0}, {200, 200}, {150, 150}, {150, 50}, Right},
    {"short_arc_within_one_quadrant", {0, 0}, {200, 200}, {190, 90}, {130, 20}, 0},
    {"ray_points_inside_off_axis", {0, 0}, {200, 200}, {110, 90}, {95, 95}, Top},
    {"ray_points_far_outside", {0, 0}, {200, 200}, {5000, -4900}, {-3000, 100}, Top | Left},
    {"reversed_corners", {200, 200}, {0, 0}, {200, 100}, {0, 100}, Right | Top | Left},
    // Its centre is at y 47.5: the rays run just above the axis, and the arc
    // stops short of the side extremes.
    {"odd_sized_box_rays_just_above_the_axis", {3, 7}, {106, 88}, {106, 47}, {3, 47}, Top},
    // Ellipses: the rays meet them where the circle of the same box would not.
    {"wide_ellipse_diagonal_rays", {0, 0}, {400, 100}, {400, 0}, {0, 0}, Top},
    {"tall_ellipse_right_to_top", {0, 0}, {100, 400}, {100, 200}, {50, 0}, Right | Top},
    {"tall_ellipse_diagonal_to_bottom", {0, 0}, {100, 400}, {0, 0}, {50, 400}, Left | Bottom},
    // Start ray and end ray the same: the whole ellipse.
    {"full_circle_same_point",
     {0, 0},
     {200, 200},
     {200, 100},
     {200, 100},
     Right | Top | Left | Bottom},
    {"full_circle_same_ray_two_points",
     {0, 0},
     {200, 200},
     {150, 100},
     {300, 100},
     Right | Top | Left | Bottom},
    {"full_ellipse_same_diagonal_ray",
     {0, 0},
     {400, 100},
     {210, 45},
     {240, 30},
     Right | Top | Left | Bottom},
    // The sheet's arcs on a page 300 pixels wide (centre line at 150): the
    // circle of radius b at y, its rays at (150 +- b, y + b - d).
    {"sheet_arc_narrower_than_page",
     {71, 160},
     {229, 318},
     {229, 239},
     {71, 239},
     Right | Top | Left},
    {"sheet_arc_as_wide_as_page", {0, 40}, {300, 340}, {300, 190}, {0, 190}, Right | Top | Left},
    {"sheet_arc_wider_than_page", {-47, 80}, {347, 474}, {347, 149}, {-47, 149}, Top},
    {"sheet_arc_much_wider_than_page", {-106, 40}, {406, 552}, {406, 89}, {-106, 89}, Top},
};

struct ArcPathTest : ::testing::TestWithParam<std::tuple<ArcCase, bool>> { };

TEST_P(ArcPathTest, RunsCounterClockwiseOnTheEllipseBetweenTheRays)
{
    const auto &[c, raster] = GetParam();
    const double tolerance = raster ? kRasterTolerance : kExactTolerance;
    const Box box = BoxOf(c.corner1, c.corner2);
    // The tolerance on the unit circle the box's ellipse is scaled onto.
    const double unitTolerance = tolerance / std::min(box.a, box.b);
    const QPainterPath path =
        ArcPath(c.corner1, c.corner2, c.startRay, c.endRay, kEverywhere, raster, 1200);
    const std::vector<QPointF> points = OnCurvePoints(path);
    ASSERT_GE(points.size(), 2u);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    for (int i = 1; i < path.elementCount(); ++i)
        EXPECT_FALSE(path.elementAt(i).isMoveTo()) << "one unbroken outline, element " << i;

    const QPointF start = RayMeetsEllipse(box, c.startRay);
    const QPointF end = RayMeetsEllipse(box, c.endRay);
    EXPECT_NEAR(points.front().x(), start.x(), tolerance);
    EXPECT_NEAR(points.front().y(), start.y(), tolerance);
    EXPECT_NEAR(points.back().x(), end.x(), tolerance);
    EXPECT_NEAR(points.back().y(), end.y(), tolerance);

    // On the ellipse: on the unit circle once scaled.
    for (const QPointF p : points) {
        const QPointF u = Unit(box, p);
        EXPECT_NEAR(std::hypot(u.x(), u.y()), 1.0, unitTolerance) << p.x() << ", " << p.y();
    }

    // Every step turns counter-clockwise, by less than a quarter turn.
    double turned = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double step = TurnFrom(Unit(box, points[i]), Unit(box, points[i + 1]));
        EXPECT_GT(step, 0.0) << "step " << i;
        EXPECT_LT(step, kPi / 2) << "step " << i;
        turned += step;
    }
    const bool sameRay =
        Cross(QPointF(c.startRay) - box.centre, QPointF(c.endRay) - box.centre) == 0 &&
        Dot(QPointF(c.startRay) - box.centre, QPointF(c.endRay) - box.centre) > 0;
    const double expected = sameRay ? 2 * kPi : TurnFrom(Unit(box, start), Unit(box, end));
    EXPECT_NEAR(turned, expected, 4 * unitTolerance);

    for (const Extreme extreme : {Right, Top, Left, Bottom})
        EXPECT_EQ(PassesOver(box, points, extreme, 2 * unitTolerance), (c.over & extreme) != 0)
            << "extreme " << extreme;
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcPathTest,
                         ::testing::Combine(::testing::ValuesIn(kArcs), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_raster" : "_exact");
                         });

// Boxes that hold no ellipse, and arcs that cannot reach the area, leave
// nothing to stroke.
struct EmptyCase {
    const char *name;
    QPoint corner1, corner2, startRay, endRay;
    QRectF area;
};

TEST(ArcPath, FlatBoxesAndUnreachableAreasGiveNoOutline)
{
    const EmptyCase cases[] = {
        {"zero_width", {100, 0}, {100, 200}, {200, 100}, {0, 100}, kEverywhere},
        {"zero_height", {0, 100}, {200, 100}, {200, 100}, {0, 100}, kEverywhere},
        {"single_point", {50, 50}, {50, 50}, {60, 50}, {40, 50}, kEverywhere},
        {"zero_width_full_turn", {100, 0}, {100, 200}, {100, 0}, {100, 0}, kEverywhere},
        {"box_beside_the_area", {0, 0}, {200, 200}, {200, 100}, {0, 100}, QRectF(300, 0, 100, 100)},
        // The upper half of a circle, and an area inside its lower half.
        {"area_below_the_upper_half",
         {0, 0},
         {200, 200},
         {200, 100},
         {0, 100},
         QRectF(20, 150, 160, 30)},
    };
    for (const EmptyCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool raster : {false, true}) {
            const QPainterPath path =
                ArcPath(c.corner1, c.corner2, c.startRay, c.endRay, c.area, raster, 1200);
            EXPECT_EQ(path.elementCount(), 0) << (raster ? "raster" : "exact");
        }
    }
}

// Against the full outline, an area that shows part of the arc keeps the
// arc's own points there: the same ends, the same segments.
TEST(ArcPath, AnAreaKeepsTheOutlinesOwnPointsWhereItShows)
{
    const QPoint corner1(-106, 40), corner2(406, 552), startRay(406, 89), endRay(-106, 89);
    const QRectF page(0, 0, 300, 400);
    for (const bool raster : {false, true}) {
        SCOPED_TRACE(raster ? "raster" : "exact");
        const std::vector<QPointF> whole =
            OnCurvePoints(ArcPath(corner1, corner2, startRay, endRay, kEverywhere, raster, 1200));
        const std::vector<QPointF> shown =
            OnCurvePoints(ArcPath(corner1, corner2, startRay, endRay, page, raster, 1200));
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(shown.size(), whole.size()) << "the page cuts the arc's ends off";
        for (const QPointF p : shown) {
            const bool inWhole =
                std::any_of(whole.begin(), whole.end(), [p](QPointF q) { return q == p; });
            EXPECT_TRUE(inWhole) << p.x() << ", " << p.y();
        }
    }
}

// A printed arc holds as many segments at every resolution: its outline is
// the same on paper, points true to the ellipse, whether the page is drawn
// at 72 or at 9600 dpi. Radii of 10 mm, of a page (150 mm) and of 2 m, on
// an A4 page.
TEST(ArcPath, APrintedArcIsAsManySegmentsAtEveryResolution)
{
    for (const double radiusMm : {10.0, 150.0, 2000.0}) {
        SCOPED_TRACE(std::to_string(radiusMm) + " mm");
        std::vector<int> counts;
        for (const int dotsPerInch : {72, 300, 600, 1200, 9600}) {
            SCOPED_TRACE(std::to_string(dotsPerInch) + " dpi");
            const double pixelsPerMm = dotsPerInch / kMillimetresPerInch;
            const QRectF page(0, 0, 210 * pixelsPerMm, 297 * pixelsPerMm);
            const int r = static_cast<int>(page.width() / 2);
            const int b = static_cast<int>(std::lround(radiusMm * pixelsPerMm));
            const int top = static_cast<int>(std::lround(10 * pixelsPerMm));
            const int d = r <= b ? static_cast<int>(std::lround(std::sqrt(
                                       static_cast<double>(b) * b - static_cast<double>(r) * r)))
                                 : 0;
            const QPoint corner1(r - b, top), corner2(r + b, top + 2 * b);
            const QPainterPath path = ArcPath(corner1, corner2, {r + b, top + b - d},
                                              {r - b, top + b - d}, page, false, dotsPerInch);
            counts.push_back(path.elementCount());
            const Box box = BoxOf(corner1, corner2);
            for (const QPointF p : OnCurvePoints(path)) {
                const QPointF u = Unit(box, p);
                EXPECT_NEAR(std::hypot(u.x(), u.y()), 1.0, kExactTolerance / box.a);
            }
        }
        ASSERT_FALSE(counts.empty());
        EXPECT_GT(counts.front(), 0);
        // Give or take the one segment (three elements) where the page's
        // edge, at whole pixels, falls.
        for (const int count : counts)
            EXPECT_NEAR(count, counts.front(), 3);
    }
}

// A calibration's stretch is applied to the ellipse itself: the outline's
// points lie on the stretched ellipse, from its ray points stretched to its
// ray points stretched, printed or rastered.
TEST(ArcPath, AStretchedArcLiesOnTheStretchedEllipse)
{
    const QPoint corner1(-106, 40), corner2(406, 552), startRay(406, 89), endRay(-106, 89);
    for (const bool raster : {false, true}) {
        SCOPED_TRACE(raster ? "raster" : "exact");
        const double tolerance = raster ? kRasterTolerance : kExactTolerance;
        for (const auto &[sx, sy] : {std::pair{1.01, 0.995}, std::pair{0.99, 1.012}}) {
            // About the centre of a page 300 pixels wide and 400 high.
            const QTransform stretch = QTransform::fromTranslate(-150, -200) *
                                       QTransform::fromScale(sx, sy) *
                                       QTransform::fromTranslate(150, 200);
            const QPainterPath path =
                ArcPath(corner1, corner2, startRay, endRay, kEverywhere, raster, 1200, stretch);
            const std::vector<QPointF> points = OnCurvePoints(path);
            ASSERT_GE(points.size(), 2u);
            const Box plain = BoxOf(corner1, corner2);
            const Box box{stretch.map(plain.centre), plain.a * sx, plain.b * sy};
            for (const QPointF p : points) {
                const QPointF u = Unit(box, p);
                EXPECT_NEAR(std::hypot(u.x(), u.y()), 1.0, tolerance / std::min(box.a, box.b))
                    << p.x() << ", " << p.y();
            }
            // The ends on the rays through the stretched ray points.
            for (const auto &[end, ray] :
                 {std::pair{points.front(), startRay}, std::pair{points.back(), endRay}}) {
                const QPointF towards = stretch.map(QPointF(ray)) - box.centre;
                const double length = std::hypot(towards.x(), towards.y());
                EXPECT_NEAR(Cross(end - box.centre, towards) / length, 0.0, 2 * tolerance);
                EXPECT_GT(Dot(end - box.centre, towards), 0.0);
            }
        }
    }
}

} // namespace
} // namespace galbures
