// The measurer itself, on PDFs whose arcs are known exactly: it must find a
// true arc to well under the tolerance of the print tests, and report an arc
// drawn at the wrong radius or centre as wrong.

#include "PrintedPage.h"
#include "Units.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPolygonF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace galbures::test {
namespace {

constexpr int kPdfDpi = 1200;
// What the measurer must achieve on an exact arc: well inside the 0.05 mm
// that the print tests allow.
constexpr double kExactToleranceMm = 0.01;

struct DrawnArc {
    double cx, cy, radius; // mm on the paper
    double fromDegrees, toDegrees;
};

// An A4 page with each arc drawn as a polyline of 0.05-degree chords (the
// chord error at 500 mm is 0.05 um), one device pixel wide at 1200 dpi.
void WriteArcPdf(const QString &path, const std::vector<DrawnArc> &arcs)
{
    QPdfWriter writer(path);
    writer.setResolution(kPdfDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 1.0));
    const double px = kPdfDpi / kMillimetresPerInch;
    for (const auto &arc : arcs) {
        QPolygonF line;
        for (double a = arc.fromDegrees; a <= arc.toDegrees + 1e-9; a += 0.05) {
            const double t = a * M_PI / 180.0;
            line << QPointF((arc.cx + arc.radius * std::cos(t)) * px,
                            (arc.cy - arc.radius * std::sin(t)) * px);
        }
        painter.drawPolyline(line);
    }
    painter.end();
}

struct MeasureCase {
    const char *name;
    DrawnArc drawn;
    ArcSearch search; // where the print test would look
};

void PrintTo(const MeasureCase &c, std::ostream *os) { *os << c.name; }

class ExactArcTest : public ::testing::TestWithParam<MeasureCase> { };

TEST_P(ExactArcTest, IsMeasuredWhereItWasDrawn)
{
    const MeasureCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("arcs.pdf"));
    WriteArcPdf(pdf, {c.drawn});

    const PrintedPage page = PrintedPage::Rasterise(pdf.toStdString());
    EXPECT_NEAR(page.paperWidthMm(), 210.0, 0.2);
    const ArcMeasure m = MeasureArc(page, c.search);

    ASSERT_GE(m.samples, 100) << m;
    EXPECT_NEAR(m.circle.radius, c.drawn.radius, kExactToleranceMm) << m;
    EXPECT_NEAR(m.circle.centre.x, c.drawn.cx, kExactToleranceMm) << m;
    EXPECT_NEAR(m.circle.centre.y, c.drawn.cy, kExactToleranceMm) << m;
    EXPECT_LT(m.circle.rms, 0.02) << m;
}

// The search starts from the nominal circle, as the print tests do; the
// drawn one may differ from it.
INSTANTIATE_TEST_SUITE_P(
    DrawnArcs, ExactArcTest,
    ::testing::Values(
        MeasureCase{"HalfCircle50mm", {105, 150, 50, 0, 180}, {{105, 150}, 50}},
        MeasureCase{"HalfCircle2mm", {105, 150, 2, 0, 180}, {{105, 150}, 2, 0.5}},
        // Clipped by the page's sides like the sheet's largest arcs: a cap of
        // about +-98 mm around the top.
        MeasureCase{"Cap100mm", {105, 200, 100, 11, 169}, {{105, 200}, 100}},
        MeasureCase{"Cap500mm", {105, 520, 500, 78.6, 101.4}, {{105, 520}, 500}},
        // Found and reported as drawn, not as searched.
        MeasureCase{"RadiusTooLargeBy0_3mm", {105, 150, 50.3, 0, 180}, {{105, 150}, 50}},
        MeasureCase{"RadiusTooSmallBy0_1mm", {105, 150, 49.9, 0, 180}, {{105, 150}, 50}},
        MeasureCase{"CentreOffBy0_2mm", {105.2, 149.8, 50, 0, 180}, {{105, 150}, 50}}),
    [](const auto &info) { return std::string(info.param.name); });

// A second stroke inside the window (another arc, a label) makes the ray
// ambiguous: it is left out rather than averaged in.
TEST(ArcMeasureTest, CrossingStrokesAreLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("crossing.pdf"));
    // A second circle crossing the first at its top, inside the window there.
    WriteArcPdf(pdf, {{105, 150, 50, 0, 180}, {105, 100.4, 10, 0, 360}});

    const ArcMeasure m = MeasureArc(PrintedPage::Rasterise(pdf.toStdString()), {{105, 150}, 50});
    EXPECT_GT(m.ambiguous, 0);
    ASSERT_GE(m.samples, 100);
    EXPECT_NEAR(m.circle.radius, 50, kExactToleranceMm);
    EXPECT_NEAR(m.circle.centre.y, 150, kExactToleranceMm);
}

TEST(ArcMeasureTest, NothingInTheWindowGivesNoSamples)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("far.pdf"));
    WriteArcPdf(pdf, {{105, 150, 52, 0, 180}});

    const ArcMeasure m = MeasureArc(PrintedPage::Rasterise(pdf.toStdString()), {{105, 150}, 50});
    EXPECT_LT(m.samples, 3);
}

TEST(CircleFitTest, ExactPointsOnAShortArc)
{
    std::vector<PointMm> points;
    for (double a = 85; a <= 95; a += 0.5)
        points.push_back(
            {30 + 400 * std::cos(a * M_PI / 180), 450 - 400 * std::sin(a * M_PI / 180)});
    const Circle c = FitCircle(points);
    EXPECT_NEAR(c.radius, 400, 1e-6);
    EXPECT_NEAR(c.centre.x, 30, 1e-6);
    EXPECT_NEAR(c.centre.y, 450, 1e-6);
    EXPECT_NEAR(c.rms, 0, 1e-9);
}

TEST(EllipseFitTest, ExactPointsOnAnUpperHalf)
{
    // A 95 mm circle printed 1 % narrow and 0.5 % long.
    std::vector<PointMm> points;
    for (double a = 0; a <= 180; a += 2)
        points.push_back(
            {104 + 94.05 * std::cos(a * M_PI / 180), 140 - 95.475 * std::sin(a * M_PI / 180)});
    const AxisEllipse e = FitAxisEllipse(points);
    EXPECT_NEAR(e.horizontal, 94.05, 1e-6);
    EXPECT_NEAR(e.vertical, 95.475, 1e-6);
    EXPECT_NEAR(e.centre.x, 104, 1e-6);
    EXPECT_NEAR(e.centre.y, 140, 1e-6);
}

} // namespace
} // namespace galbures::test
