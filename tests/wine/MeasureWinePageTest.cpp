// The wine page measurer (galbures_wine_measure) on pages whose arcs are
// known: the page a calibrated printer must print, stretched about the
// printable area's centre by each pair of factors, passes, drawn exactly
// or as Qt's Windows print engine draws it (the pen's outline on whole
// device pixels); a page stretched about another point, or not stretched,
// fails.

#include "RunTool.h"
#include "Units.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

namespace galbures::test {
namespace {

constexpr int kPdfDpi = 1200;

// The page as the Windows test program tells it (GALBURES_SHEET): a 300 dpi
// printer's A4 page, 4.23 mm margins, the sheet 15 to 95 mm by 20 mm.
constexpr int kDeviceDpi = 300;
constexpr int kHalfHeightPx = 26;
constexpr double kMarginMm = 4.23;
const double kDevicePxMm = kMillimetresPerInch / kDeviceDpi;
const int kPageWidthPx = int((210 - 2 * kMarginMm) / kDevicePxMm);
const int kPageHeightPx = int((297 - 2 * kMarginMm) / kDevicePxMm);
const double kRadiiMm[] = {95, 75, 55, 35, 15};

enum class Drawing {
    Exact,          // the ellipse itself
    OnDevicePixels, // its outline through points rounded to whole device pixels
};

struct PageCase {
    const char *name;
    double horizontal, vertical;         // the factors the page is drawn with
    double toldHorizontal, toldVertical; // those the measurer is told
    bool aboutPaperCorner;               // stretched about the paper's corner
    Drawing drawing;
    bool passes;
};

void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }

// The arcs where the program draws them on that page, the page stretched by
// the case's factors.
void WritePage(const QString &path, const PageCase &c)
{
    QPdfWriter writer(path);
    writer.setResolution(kPdfDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&writer);
    const double px = kPdfDpi / kMillimetresPerInch;
    painter.setPen(QPen(Qt::black, kDevicePxMm * px, Qt::SolidLine, Qt::FlatCap));
    const QPointF about = c.aboutPaperCorner ? QPointF(0, 0)
                                             : QPointF(kMarginMm + kPageWidthPx * kDevicePxMm / 2,
                                                       kMarginMm + kPageHeightPx * kDevicePxMm / 2);
    const double centreX = kMarginMm + (kPageWidthPx / 2) * kDevicePxMm;
    for (std::size_t i = 0; i < std::size(kRadiiMm); ++i) {
        const double radius = kRadiiMm[i];
        const double top = kMarginMm + 4.0 * kHalfHeightPx * double(i + 1) * kDevicePxMm;
        const QPointF centre(about.x() + (centreX - about.x()) * c.horizontal,
                             about.y() + (top + radius - about.y()) * c.vertical);
        QPainterPath arc;
        for (double a = 0; a <= 180 + 1e-9; a += 0.05) {
            const double t = a * M_PI / 180.0;
            QPointF at(centre.x() + radius * c.horizontal * std::cos(t),
                       centre.y() - radius * c.vertical * std::sin(t));
            if (c.drawing == Drawing::OnDevicePixels)
                at = QPointF(std::round(at.x() / kDevicePxMm) * kDevicePxMm,
                             std::round(at.y() / kDevicePxMm) * kDevicePxMm);
            if (a == 0)
                arc.moveTo(at * px);
            else
                arc.lineTo(at * px);
        }
        painter.drawPath(arc);
    }
    painter.end();
}

class WineMeasurer : public ::testing::TestWithParam<PageCase> { };

TEST_P(WineMeasurer, TellsACalibratedPageAtTrueSize)
{
    const PageCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    WritePage(pdf, c);

    QString radii;
    for (double r : kRadiiMm)
        radii += (radii.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(r);
    const QString margin = QString::number(kMarginMm);
    const ToolRun run = TryTool(QStringLiteral(GALBURES_WINE_MEASURE),
                                {pdf, QString::number(kDeviceDpi), QString::number(kHalfHeightPx),
                                 QString::number(kPageWidthPx), margin, margin, margin, radii,
                                 QString::number(kPageHeightPx), QString::number(c.toldHorizontal),
                                 QString::number(c.toldVertical)});
    ASSERT_TRUE(run.finished && !run.crashed) << run.report();
    // Its measures, for the log.
    std::fwrite(run.out.constData(), 1, std::size_t(run.out.size()), stdout);
    EXPECT_EQ(run.exitCode, c.passes ? 0 : 1) << run.report();
}

// The three pairs of factors the wine tests print with.
INSTANTIATE_TEST_SUITE_P(
    Pages, WineMeasurer,
    ::testing::Values(
        PageCase{"Wider", 1.01, 0.995, 1.01, 0.995, false, Drawing::Exact, true},
        PageCase{"Taller", 0.99, 1.012, 0.99, 1.012, false, Drawing::Exact, true},
        PageCase{"WiderShorter", 1.008, 0.994, 1.008, 0.994, false, Drawing::Exact, true},
        PageCase{"WiderOnDevicePixels", 1.01, 0.995, 1.01, 0.995, false, Drawing::OnDevicePixels,
                 true},
        PageCase{"TallerOnDevicePixels", 0.99, 1.012, 0.99, 1.012, false, Drawing::OnDevicePixels,
                 true},
        PageCase{"WiderShorterOnDevicePixels", 1.008, 0.994, 1.008, 0.994, false,
                 Drawing::OnDevicePixels, true},
        PageCase{"StretchedAboutThePapersCorner", 0.99, 1.012, 0.99, 1.012, true, Drawing::Exact,
                 false},
        PageCase{"NotStretched", 1, 1, 0.99, 1.012, false, Drawing::Exact, false},
        PageCase{"StretchedTheOtherWay", 1.012, 0.99, 0.99, 1.012, false, Drawing::Exact, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures::test
