// The page laid onto the device it is drawn on: the PDF's paper, a
// printer's printable area and the preview's image. What the page draws
// over its whole drawn area must cover the printable area and stop at it,
// and its points must land where the printable area and the calibration put
// them.

#include "Calibration.h"
#include "PageMapping.h"
#include "PageSetup.h"
#include "PdfFilePrintDestination.h"
#include "Units.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace galbures {
namespace {

constexpr double kPointTolerance = 1e-6; // device pixels

struct MappingCase {
    const char *name;
    int dotsPerInch;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    QMarginsF marginsMm;
    std::optional<Calibration> calibration;
};

void PrintTo(const MappingCase &c, std::ostream *os) { *os << c.name; }

PageSetup SetupOf(const MappingCase &c)
{
    PrintDestination destination = test::PdfFilePrintDestination(
        QStringLiteral("/nonexistent/page.pdf"),
        QPageLayout(QPageSize(c.paper), c.orientation, c.marginsMm, QPageLayout::Millimeter));
    destination.resolution = c.dotsPerInch;
    PageSetup setup = MakePageSetup(destination, nullptr);
    // A queue's page: its own paper, and the printable area in the whole
    // device pixels of its exact margins (a PDF file's is Qt's, in whole
    // points).
    setup.paperMm = QPageSize(c.paper).size(QPageSize::Millimeter);
    const QRectF exact = setup.exactPrintableRect();
    setup.printableArea = QRect(0, 0, static_cast<int>(std::floor(exact.width())),
                                static_cast<int>(std::floor(exact.height())));
    setup.calibration = c.calibration;
    return setup;
}

// Where a point of the page must land on the device: stretched by the
// calibration about the page's centre, then placed with the page's origin
// at `origin`.
QPointF Expected(const PageSetup &setup, QPointF origin, QPointF p)
{
    const QPointF pageCentre(setup.pageWidth() / 2.0, setup.pageHeight() / 2.0);
    const Calibration k = setup.calibration.value_or(Calibration{});
    return origin + QPointF(pageCentre.x() + k.horizontal * (p.x() - pageCentre.x()),
                            pageCentre.y() + k.vertical * (p.y() - pageCentre.y()));
}

bool IsInk(const QImage &image, int x, int y) { return image.pixelColor(x, y).black() > 128; }

class PageMappingTest : public testing::TestWithParam<MappingCase> {
protected:
    // The drawn area filled, on a device of `deviceSize` mapped as `device`.
    QImage FillDrawnArea(const PageSetup &setup, PageDevice device, QSize deviceSize, QPointF probe,
                         QPointF *landed)
    {
        QImage image(deviceSize, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const MappedPage mapped = MapPageOntoDevice(painter, setup, device);
        painter.setTransform(mapped.stretch, true);
        *landed = painter.transform().map(probe);
        painter.fillRect(mapped.drawnArea, Qt::black);
        return image;
    }
};

// On a PDF's paper: ink over every pixel wholly inside the printable area,
// none on a pixel that reaches a margin.
TEST_P(PageMappingTest, OnPaperTheDrawnAreaCoversThePrintableAreaAndNoMargin)
{
    const MappingCase &c = GetParam();
    const PageSetup setup = SetupOf(c);
    const QRectF printable = setup.exactPrintableRect();
    const QSizeF paper = setup.paperPoints() * (c.dotsPerInch / kPointsPerInch);
    const QSize deviceSize(static_cast<int>(std::ceil(paper.width())),
                           static_cast<int>(std::ceil(paper.height())));
    const QPointF probe(setup.pageWidth() / 4.0, setup.pageHeight() / 3.0);
    QPointF landed;
    const QImage image = FillDrawnArea(setup, PageDevice::Paper, deviceSize, probe, &landed);

    // The sheet's centre line (half the page's width in whole pixels) on the
    // exact printable area's centre, its top on the area's top.
    const QPointF origin(printable.center().x() - setup.pageWidth() / 2, printable.top());
    const QPointF expected = Expected(setup, origin, probe);
    EXPECT_NEAR(landed.x(), expected.x(), kPointTolerance);
    EXPECT_NEAR(landed.y(), expected.y(), kPointTolerance);

    int missing = 0, spilled = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRectF pixel(x, y, 1, 1);
            // A pixel one away from the edges, so that the clip's own
            // whole pixels (within one of the exact edges) all count.
            const bool inside = printable.adjusted(1, 1, -1, -1).contains(pixel);
            const bool reachesMargin = !printable.contains(pixel);
            if (inside && !IsInk(image, x, y))
                ++missing;
            if (reachesMargin && IsInk(image, x, y))
                ++spilled;
        }
    EXPECT_EQ(missing, 0) << "pixels of the printable area left blank";
    EXPECT_EQ(spilled, 0) << "pixels reaching a margin inked";
}

// On a printer's printable area (Qt's print support): the same, the device's
// origin being the printable area's corner.
TEST_P(PageMappingTest, OnThePrintableAreaTheDrawnAreaCoversItWhole)
{
    const MappingCase &c = GetParam();
    const PageSetup setup = SetupOf(c);
    const QRect area = setup.printableArea;
    const QPointF probe(setup.pageWidth() * 0.8, setup.pageHeight() * 0.9);
    QPointF landed;
    // A device a little larger than the area, to see what passes its edges.
    const QImage image = FillDrawnArea(setup, PageDevice::PrintableArea,
                                       area.size() + QSize(20, 20), probe, &landed);

    const QPointF expected = Expected(setup, QPointF(0, 0), probe);
    EXPECT_NEAR(landed.x(), expected.x(), kPointTolerance);
    EXPECT_NEAR(landed.y(), expected.y(), kPointTolerance);
    int missing = 0, spilled = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (area.contains(x, y) && !IsInk(image, x, y))
                ++missing;
            if (!area.contains(x, y) && IsInk(image, x, y))
                ++spilled;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(spilled, 0);
}

// The preview's image, drawn a part at a time: the area returned for a part
// covers that part whole once stretched.
TEST_P(PageMappingTest, OnAnImageThePartsDrawnAreaCoversThePart)
{
    const MappingCase &c = GetParam();
    const PageSetup setup = SetupOf(c);
    const QRect part(setup.pageWidth() / 3, setup.pageHeight() / 2, 37, 23);
    QImage image(setup.printableArea.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const MappedPage mapped = MapPageOntoDevice(painter, setup, PageDevice::Image, part);
        painter.setTransform(mapped.stretch, true);
        const QPointF probe(11, 7);
        const QPointF landed = painter.transform().map(probe);
        const QPointF expected = Expected(setup, QPointF(0, 0), probe);
        EXPECT_NEAR(landed.x(), expected.x(), kPointTolerance);
        EXPECT_NEAR(landed.y(), expected.y(), kPointTolerance);
        painter.fillRect(mapped.drawnArea, Qt::black);
    }
    int missing = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (!IsInk(image, x, y))
                ++missing;
    EXPECT_EQ(missing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageMappingTest,
    testing::Values(
        MappingCase{
            "A6At72Dpi", 72, QPageSize::A6, QPageLayout::Portrait, {3, 5, 3, 5}, std::nullopt},
        MappingCase{"A6At300DpiShrunk",
                    300,
                    QPageSize::A6,
                    QPageLayout::Portrait,
                    {3, 5, 3, 5},
                    Calibration{0.97, 0.98}},
        MappingCase{"A6At300DpiStretched",
                    300,
                    QPageSize::A6,
                    QPageLayout::Portrait,
                    {6.1, 4.3, 3.7, 12.9},
                    Calibration{1.012, 1.03}},
        MappingCase{"LetterLandscapeAt150DpiShrunk",
                    150,
                    QPageSize::Letter,
                    QPageLayout::Landscape,
                    {6.1, 4.3, 3.7, 12.9},
                    Calibration{0.99, 0.95}},
        MappingCase{"B7At600DpiUnevenlyShrunk",
                    600,
                    QPageSize::B7,
                    QPageLayout::Portrait,
                    {3, 5, 3, 5},
                    Calibration{1.008, 0.994}}),
    [](const testing::TestParamInfo<MappingCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace galbures
