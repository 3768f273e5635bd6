#include "QtSurface.h"

#include "Units.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace galbures {
namespace {

constexpr double kPi = 3.14159265358979323846;
// How far a lit pixel's centre may lie from the true curve, image pixels.
constexpr double kPixelTolerance = 1.0;

QImage whitePage(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    return image;
}

bool isDark(const QImage &image, int x, int y) { return image.constScanLine(y)[x] < 128; }

// Paints into `image` through a QtSurface. The surface works in page pixels;
// `zoom` scales them onto the image, as a preview would.
void paint(QImage &image, double zoom, const std::function<void(QtSurface &)> &draw)
{
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    const QRect page(0, 0, static_cast<int>(std::ceil(image.width() / zoom)),
                     static_cast<int>(std::ceil(image.height() / zoom)));
    QtSurface surface(painter, 300, page);
    draw(surface);
}

// The angle of (dx, dy) from the centre, counter-clockwise as seen on the
// page (y down), in [0, 2 pi).
double pageAngle(double dx, double dy)
{
    const double a = std::atan2(-dy, dx);
    return a < 0 ? a + 2 * kPi : a;
}

// Offset of `angle` from `start` going counter-clockwise, in [0, 2 pi).
double sweepOffset(double angle, double start)
{
    const double u = std::fmod(angle - start, 2 * kPi);
    return u < 0 ? u + 2 * kPi : u;
}

struct ArcCase {
    const char *name;
    int width; // image pixels
    int height;
    double zoom; // image pixels per page pixel
    // In page pixels: the circle's centre and radius, and the two ray points.
    std::int64_t cx;
    std::int64_t cy;
    std::int64_t radius;
    std::int64_t startX;
    std::int64_t startY;
    std::int64_t endX;
    std::int64_t endY;
};

// A sheet's arc as DrawArcSheet computes it: top at `top`, rays through the
// circle's meeting points with the page edges when it is wider than the page.
ArcCase sheetArc(const char *name, int width, int height, std::int64_t top, std::int64_t b)
{
    const std::int64_t r = width / 2;
    const std::int64_t d =
        r <= b ? std::llround(std::sqrt(static_cast<long double>(b * b - r * r))) : 0;
    return {name, width, height, 1.0, r, top + b, b, r + b, top + b - d, r - b, top + b - d};
}

std::string caseName(const testing::TestParamInfo<ArcCase> &info) { return info.param.name; }

class QtSurfaceArc : public testing::TestWithParam<ArcCase> {
protected:
    void SetUp() override
    {
        const ArcCase &c = GetParam();
        image = whitePage(c.width, c.height);
        paint(image, c.zoom, [&](QtSurface &s) {
            const auto i = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
            s.arc(i(c.cx - c.radius), i(c.cy - c.radius), i(c.cx + c.radius), i(c.cy + c.radius),
                  i(c.startX), i(c.startY), i(c.endX), i(c.endY));
        });
        cx = static_cast<double>(c.cx) * c.zoom;
        cy = static_cast<double>(c.cy) * c.zoom;
        radius = static_cast<double>(c.radius) * c.zoom;
        start =
            pageAngle(static_cast<double>(c.startX - c.cx), static_cast<double>(c.startY - c.cy));
        const double end =
            pageAngle(static_cast<double>(c.endX - c.cx), static_cast<double>(c.endY - c.cy));
        sweep = sweepOffset(end, start);
        if (sweep == 0)
            sweep = 2 * kPi;
    }

    QImage image;
    double cx = 0, cy = 0, radius = 0; // image pixels
    double start = 0, sweep = 0;
};

TEST_P(QtSurfaceArc, LitPixelsLieOnTheCircleWithinTheSweep)
{
    // A pixel's angular slack: its tolerance seen from the centre.
    const double angularSlack = (kPixelTolerance + 0.5) / radius;
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isDark(image, x, y))
                continue;
            ++lit;
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            ASSERT_LE(std::abs(std::hypot(dx, dy) - radius), kPixelTolerance)
                << "pixel " << x << ", " << y;
            const double u = sweepOffset(pageAngle(dx, dy), start);
            ASSERT_TRUE(u <= sweep + angularSlack || u >= 2 * kPi - angularSlack)
                << "pixel " << x << ", " << y << " outside the sweep by " << u - sweep;
        }
    }
    EXPECT_GT(lit, 0);
}

TEST_P(QtSurfaceArc, TheWholeSweepIsDrawn)
{
    // About one sample per pixel of arc, each needing a lit pixel next to it.
    const int samples = static_cast<int>(std::min(sweep * radius, 400000.0)) + 2;
    int checked = 0;
    for (int i = 0; i <= samples; ++i) {
        const double t = start + sweep * i / samples;
        const double px = cx + radius * std::cos(t);
        const double py = cy - radius * std::sin(t);
        if (px < 2 || py < 2 || px > image.width() - 2 || py > image.height() - 2)
            continue;
        ++checked;
        const int x = static_cast<int>(std::floor(px));
        const int y = static_cast<int>(std::floor(py));
        bool found = false;
        for (int ny = y - 1; ny <= y + 1 && !found; ++ny)
            for (int nx = x - 1; nx <= x + 1 && !found; ++nx)
                found = isDark(image, nx, ny);
        ASSERT_TRUE(found) << "gap at angle " << t * 180 / kPi << " degrees, pixel " << x << ", "
                           << y;
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SurfaceArcs, QtSurfaceArc,
    testing::Values(
        ArcCase{"UpperHalf", 400, 300, 1.0, 200, 250, 150, 350, 250, 50, 250},
        ArcCase{"SameRayIsTheFullCircle", 400, 400, 1.0, 200, 200, 150, 300, 100, 350, 50},
        // From the right to the top: counter-clockwise on the page is the
        // upper right quarter, not the other three.
        ArcCase{"QuarterCounterClockwiseOnPage", 400, 400, 1.0, 200, 200, 150, 400, 200, 200, 0},
        ArcCase{"SweepThroughTheRightmostPoint", 400, 400, 1.0, 200, 200, 150, 300, 373, 300, 27},
        // The ends stop on raised rays; nothing below them.
        // A single cubic for this quarter would stray 1.6 px from the circle.
        ArcCase{"QuarterOfALargeCircle", 6100, 6100, 1.0, 0, 0, 6000, 0, 6000, 6000, 0},
        ArcCase{"EndsOnRaisedRays", 700, 700, 1.0, 350, 350, 300, 650, 170, 50, 170},
        ArcCase{"ZoomedOut", 300, 200, 0.25, 600, 700, 500, 1100, 500, 100, 500},
        // 40 cm at 300 dpi on an A4 width: only the top of the dome is on
        // the page.
        sheetArc("WiderThanThePage", 2480, 800, 40, 4724),
        // 100 m at 1200 dpi: 4 724 409 px.
        sheetArc("HundredMetres", 2000, 300, 100, 4724409)),
    caseName);

// A huge arc reaches the painter only as its on-page part.
TEST(QtSurface, HugeArcSendsOnlyOnPageGeometry)
{
    const QRect page(0, 0, 9921, 14031); // A4 at 1200 dpi
    const ArcCase c = sheetArc("", page.width(), page.height(), 300, 4724409);
    QPicture picture;
    {
        QPainter painter(&picture);
        QtSurface surface(painter, 1200, page);
        const auto i = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
        surface.arc(i(c.cx - c.radius), i(c.cy - c.radius), i(c.cx + c.radius), i(c.cy + c.radius),
                    i(c.startX), i(c.startY), i(c.endX), i(c.endY));
    }
    // At most a short segment past the page's edges, where the whole
    // circle would reach millions of pixels out.
    const QRect drawn = picture.boundingRect();
    EXPECT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(page.adjusted(-2048, -2048, 2048, 2048).contains(drawn))
        << drawn.x() << ' ' << drawn.y() << ' ' << drawn.width() << ' ' << drawn.height();
}

struct StripCase {
    const char *name;
    std::int64_t radius;
    int stripWidth; // 0: strips across the whole width
    int stripHeight;
};

class QtSurfaceInStrips : public testing::TestWithParam<StripCase> { };

// A preview repaints the strips that scroll into view, each with only that
// strip visible: together they must light exactly the pixels of the page
// drawn whole, with no seam.
TEST_P(QtSurfaceInStrips, LightTheSamePixelsAsThePageDrawnWhole)
{
    const StripCase &c = GetParam();
    const ArcCase a = sheetArc("", 3000, 2000, 30, c.radius);
    const auto drawArc = [&](QImage &image, const QRect &visible) {
        QPainter painter(&image);
        painter.setClipRect(visible);
        QtSurface surface(painter, 1200, visible);
        const auto i = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
        surface.arc(i(a.cx - a.radius), i(a.cy - a.radius), i(a.cx + a.radius), i(a.cy + a.radius),
                    i(a.startX), i(a.startY), i(a.endX), i(a.endY));
    };

    QImage whole = whitePage(a.width, a.height);
    drawArc(whole, whole.rect());
    QImage strips = whitePage(a.width, a.height);
    const int w = c.stripWidth > 0 ? c.stripWidth : a.width;
    const int h = c.stripHeight > 0 ? c.stripHeight : a.height;
    for (int y = 0; y < a.height; y += h)
        for (int x = 0; x < a.width; x += w)
            drawArc(strips, QRect(x, y, w, h).intersected(strips.rect()));

    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            differing += isDark(whole, x, y) != isDark(strips, x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(std::count(whole.constBits(), whole.constBits() + whole.sizeInBytes(), 0), 100);
}

INSTANTIATE_TEST_SUITE_P(Strips, QtSurfaceInStrips,
                         testing::Values(StripCase{"SmallCircleRows", 150, 0, 37},
                                         StripCase{"SmallCircleColumns", 150, 53, 0},
                                         StripCase{"PageWideDomeRows", 4724, 0, 37},
                                         StripCase{"HalfMetreDomeTiles", 23622, 211, 97},
                                         StripCase{"TenMetreDomeColumns", 472441, 53, 0}),
                         [](const testing::TestParamInfo<StripCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(QtSurface, AnArcWhollyOffThePageDrawsNothing)
{
    QPicture empty;
    QPicture picture;
    {
        QPainter emptyPainter(&empty);
        QPainter painter(&picture);
        QtSurface surface(painter, 1200, QRect(0, 0, 1000, 1000));
        // A dome whose top is far below the page, and a circle around it.
        surface.arc(-5000, 20000, 6000, 31000, 6000, 25000, -5000, 25000);
        surface.arc(-4500, -4500, 5500, 5500, 5500, 500, 5500, 500);
    }
    EXPECT_EQ(picture.size(), empty.size());
}

// The label's white cell hides whatever an earlier arc put under it, and
// nothing else.
TEST(QtSurface, LabelCellCoversTheArcUnderIt)
{
    const std::string label = "Rayon = 50 cm";
    const auto drawArc = [](QtSurface &s) { s.arc(0, 100, 600, 700, 600, 400, 0, 400); };
    QRect cell;
    const auto drawLabel = [&](QtSurface &s) {
        const std::int32_t width = s.textWidth(label);
        const std::int32_t height = s.textHeight(label);
        cell = QRect(300 - width / 2, 100 - height / 2, width, height);
        s.textOut(cell.x(), cell.y(), label);
    };

    QImage labelOnly = whitePage(600, 300);
    QImage arcOnly = whitePage(600, 300);
    QImage both = whitePage(600, 300);
    paint(labelOnly, 1.0, drawLabel);
    paint(arcOnly, 1.0, drawArc);
    paint(both, 1.0, [&](QtSurface &s) {
        drawArc(s);
        drawLabel(s);
    });

    int arcPixelsInCell = 0;
    for (int y = 0; y < both.height(); ++y) {
        for (int x = 0; x < both.width(); ++x) {
            const bool inCell = cell.contains(x, y);
            if (inCell && isDark(arcOnly, x, y))
                ++arcPixelsInCell;
            const QImage &expected = inCell ? labelOnly : arcOnly;
            ASSERT_EQ(both.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_GT(arcPixelsInCell, 20);
}

struct FontCase {
    int dotsPerInch;
    int pixelSize; // MulDiv(8, dpi, 72)
};

class LabelFontSize : public testing::TestWithParam<FontCase> { };

TEST_P(LabelFontSize, IsEightPointsAtTheResolution)
{
    const QFont font = LabelFont(GetParam().dotsPerInch);
    EXPECT_EQ(font.pixelSize(), GetParam().pixelSize);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
}

INSTANTIATE_TEST_SUITE_P(FontResolutions, LabelFontSize,
                         testing::Values(FontCase{72, 8}, FontCase{96, 11}, FontCase{300, 33},
                                         FontCase{600, 67}, FontCase{1200, 133}),
                         [](const testing::TestParamInfo<FontCase> &info) {
                             return std::to_string(info.param.dotsPerInch) + "dpi";
                         });

// The rows of `image` in which some pixel satisfies `test`.
std::vector<int> rowsWhere(const QImage &image, const std::function<bool(QRgb)> &test)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y))) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The height a label is given is the cell its text output paints, and that
// cell holds the whole of the text, from accents to descenders.
TEST(QtSurface, TextHeightIsTheCellThatTextOutPaints)
{
    const std::string label = "Rayon = 10 cm \xc3\x89g"; // É and g: above and below
    for (const int dotsPerInch : {96, 300, 1200}) {
        SCOPED_TRACE(dotsPerInch);
        QImage onBlack(1200, 400, QImage::Format_RGB32);
        onBlack.fill(Qt::black);
        QImage onWhite(1200, 400, QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        std::int32_t height = 0;
        for (QImage *image : {&onBlack, &onWhite}) {
            QPainter painter(image);
            QtSurface surface(painter, dotsPerInch, image->rect());
            height = surface.textHeight("T");
            EXPECT_EQ(surface.textHeight(label), height) << "the same for every text";
            surface.textOut(5, 20, label);
        }
        // 8 points is 8/72 inch of em; the cell adds the font's leading.
        const int em = 8 * dotsPerInch / static_cast<int>(kPointsPerInch);
        EXPECT_GT(height, em);
        EXPECT_LT(height, em * 3 / 2);

        const std::vector<int> cell = rowsWhere(onBlack, [](QRgb p) { return qGray(p) > 128; });
        ASSERT_FALSE(cell.empty());
        EXPECT_EQ(cell.front(), 20);
        EXPECT_EQ(static_cast<int>(cell.size()), height);
        EXPECT_EQ(cell.back(), 20 + height - 1);

        const std::vector<int> ink = rowsWhere(onWhite, [](QRgb p) { return qGray(p) < 128; });
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.front(), 20);
        EXPECT_LE(ink.back(), 20 + height - 1);
        // The descender reaches well below the cap's foot.
        EXPECT_GT(ink.back() - ink.front(), height / 2);
    }
}

// The printed page and a preview image of the same resolution must place
// the labels identically.
TEST(QtSurface, MetricsDoNotDependOnTheDevice)
{
    QImage image = whitePage(10, 10);
    QPainter imagePainter(&image);
    QtSurface onImage(imagePainter, 1200, image.rect());

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(1200);
    QPainter pdfPainter(&writer);
    QtSurface onPdf(pdfPainter, 1200, QRect(0, 0, 9921, 14031));

    EXPECT_EQ(onImage.textHeight("T"), onPdf.textHeight("T"));
    for (const char *label : {"Rayon = 10 cm", "Rayon = 10000 mm", "Rayon = 7 mm"})
        EXPECT_EQ(onImage.textWidth(label), onPdf.textWidth(label)) << label;
}

TEST(QtSurface, LeavesThePainterAsItFoundIt)
{
    QImage image = whitePage(200, 200);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::blue);
    painter.setFont(QFont(QStringLiteral("Liberation Serif"), 20));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(5, 7);
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    const QFont font = painter.font();
    const QPainter::RenderHints hints = painter.renderHints();
    const QTransform transform = painter.transform();

    QtSurface surface(painter, 96, QRect(0, 0, 200, 200));
    surface.textOut(10, 10, "Rayon = 1 cm");
    surface.arc(20, 20, 180, 180, 180, 100, 20, 100);

    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), brush);
    EXPECT_EQ(painter.font(), font);
    EXPECT_EQ(painter.renderHints(), hints);
    EXPECT_EQ(painter.transform(), transform);
}

} // namespace
} // namespace galbures
