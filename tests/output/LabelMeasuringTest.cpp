// Labels are measured only where they can be seen: on a sheet far longer
// than the page, a print or a preview must not pay for the labels below it.

#include "Calibration.h"
#include "DrawingSurface.h"
#include "PageSetup.h"
#include "PdfFilePrintDestination.h"
#include "PrintCommand.h"
#include "SheetParameters.h"
#include "WindowFakes.h"
#include "preview/PreviewPage.h"

#include <QPageLayout>
#include <QPageSize>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace galbures {
namespace {

// Counts the labels' measurements and notes the row of each label written.
class MeasuringSurface final : public DrawingSurface {
public:
    // About the cell of an 8-point face at that resolution.
    explicit MeasuringSurface(int dotsPerInch)
        : cellHeight(dotsPerInch / 8)
    { }

    std::int32_t textHeight(const std::string &) override { return cellHeight; }
    std::int32_t textWidth(const std::string &text) override
    {
        ++widths;
        measured.push_back(text);
        return 6 * static_cast<std::int32_t>(text.size());
    }
    void textOut(std::int32_t, std::int32_t y, const std::string &text) override
    {
        written.push_back({y, text});
    }
    void arc(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, std::int32_t) override
    {
        ++arcs;
    }
    void line(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { }

    struct Written {
        std::int32_t y;
        std::string text;
    };
    std::int32_t cellHeight;
    int widths = 0;
    int arcs = 0;
    std::vector<std::string> measured;
    std::vector<Written> written;
};

SheetParameters SheetAt(int dotsPerInch, std::int32_t minimum, std::int32_t maximum)
{
    SheetParameters sheet;
    sheet.PixelsPerMm = PixelsPerMmFor(dotsPerInch);
    sheet.PixelsPerCm = PixelsPerCmFor(sheet.PixelsPerMm);
    sheet.MinRadius = minimum;
    sheet.MaxRadius = maximum;
    return sheet;
}

struct PageCase {
    const char *name;
    int dotsPerInch;
    QPageLayout::Orientation orientation;
    std::optional<Calibration> calibration;
};

void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }

class LabelsMeasuredOnThePage : public testing::TestWithParam<PageCase> { };

// The largest sheet (10 000 labels, 4h apart) on an A4 page: only the few
// labels whose cells meet the page's drawn rows are measured, each once,
// then written where it is measured.
TEST_P(LabelsMeasuredOnThePage, OnlyTheLabelsOnThePageAreMeasured)
{
    const PageCase &c = GetParam();
    PrintDestination destination =
        test::PdfFilePrintDestination(QStringLiteral("/nonexistent/page.pdf"),
                                      QPageLayout(QPageSize(QPageSize::A4), c.orientation,
                                                  QMarginsF(3, 5, 3, 5), QPageLayout::Millimeter));
    destination.resolution = c.dotsPerInch;
    PageSetup setup = MakePageSetup(destination, nullptr);
    setup.calibration = c.calibration;
    const QRect drawn = setup.drawnArea();

    MeasuringSurface surface(c.dotsPerInch);
    DrawSheetOnPage(surface, setup, SheetAt(c.dotsPerInch, 1, 10000),
                    test::FakeInputs(1, 10000, 1, true));

    // Every label whose cell, or a glyph reaching half a cell beyond it,
    // meets the drawn rows, and no other.
    const std::int32_t h = surface.cellHeight / 2;
    int onPage = 0;
    for (long long y = h; y <= drawn.bottom() + h; y += 4 * h)
        if (y + surface.cellHeight + h >= drawn.top())
            ++onPage;
    EXPECT_GT(onPage, 10);
    EXPECT_EQ(surface.widths, onPage);
    ASSERT_EQ(surface.written.size(), surface.measured.size());
    for (std::size_t i = 0; i < surface.written.size(); ++i) {
        SCOPED_TRACE(surface.written[i].text);
        EXPECT_EQ(surface.written[i].text, surface.measured[i]);
        EXPECT_LE(surface.written[i].y, drawn.bottom() + h);
        EXPECT_GE(surface.written[i].y + surface.cellHeight + h, drawn.top());
    }
    EXPECT_LT(surface.arcs, 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LabelsMeasuredOnThePage,
    testing::Values(PageCase{"At72Dpi", 72, QPageLayout::Portrait, std::nullopt},
                    PageCase{"At1200Dpi", 1200, QPageLayout::Portrait, std::nullopt},
                    PageCase{"LandscapeAt600Dpi", 600, QPageLayout::Landscape, std::nullopt},
                    PageCase{"ShrunkAt9600Dpi", 9600, QPageLayout::Portrait, Calibration{1.0, 0.9}},
                    PageCase{"StretchedAt300Dpi", 300, QPageLayout::Portrait,
                             Calibration{1.01, 1.1}}),
    [](const testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// The preview's count of arcs for the screen reader places the arcs only:
// it measures the labels' height, never a label's width.
TEST(ArcsOnPage, AreCountedWithoutMeasuringALabel)
{
    const test::FakeInputs inputs(1, 10000, 1, true);
    const PreviewPage page(300, QSize(2000, 3000), SheetAt(300, 1, 10000), inputs);
    MeasuringSurface surface(300);
    const PreviewPage::ArcsOnPage arcs = page.arcsOnPage(surface);
    EXPECT_EQ(surface.widths, 0);
    EXPECT_EQ(arcs.count, 10000);
}

} // namespace
} // namespace galbures
