// The largest sheet the fields allow (1 to 10000, step 1) on every paper,
// orientation and printer resolution: the preview opens without a message,
// and the print gives one page whose ink stays inside the printable area
// and reaches both its sides.

#include "EnduranceSupport.h"
#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "Units.h"

#include "preview/PageView.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "QueueFacts.h"
#include "SheetParameters.h"
#include "preview/Unit2.h"

#include <QCoreApplication>
#include <QImage>
#include <QMarginsF>
#include <QRectF>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <tuple>

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kSmallestRadius = 1;
constexpr std::int32_t kLargestRadius = 10000;
constexpr std::int32_t kStep = 1;
constexpr int kResolutions[] = {300, 600, 1200};

// Raster of the printed page for the printable-area check: fine enough to
// place ink to a sixth of a millimetre, coarse enough to keep the run short.
constexpr int kRasterDotsPerInch = 150;
// Any pixel that is not pure white is ink: a one-pixel line of a 1200 dpi
// page comes out at 150 dpi as a faint grey, and blank paper is exactly 255.
constexpr double kInkDarkness = 0.0;
// PPDs round paper sizes to whole points.
constexpr double kPaperSlackMm = 0.5;
// The largest arcs are nearly straight and run across the whole printable
// width: the ink must come this close to its left and right edges, or the
// page was drawn shrunk or shifted. (The bottom gets no such check: the
// last label on the page may end up to four label half-heights above it.)
constexpr double kReachMm = 0.5;

struct Paper {
    const char *name;
    QPageSize size;
};

void PrintTo(const Paper &paper, std::ostream *os) { *os << paper.name; }

const std::vector<Paper> &Papers()
{
    static const std::vector<Paper> papers = {
        {"A4", QPageSize(QPageSize::A4)},
        {"A3", QPageSize(QPageSize::A3)},
        {"Letter", QPageSize(QPageSize::Letter)},
        // A till roll, a custom size.
        {"Narrow80x300mm",
         QPageSize(QSizeF(80, 300), QPageSize::Millimeter, QString(), QPageSize::ExactMatch)},
    };
    return papers;
}

std::string QueueAt(int dotsPerInch) { return "endurance-" + std::to_string(dotsPerInch) + "dpi"; }

// The printable area in whole device pixels: the queue's own paper (its
// PPD's whole points, not the standard size) less the layout's margins.
QSize QueuePrintableSize(const std::string &queue, const QPageLayout &layout, int dotsPerInch)
{
    const std::optional<QueuePaper> paper =
        ReadQueueFacts(QString::fromStdString(queue)).paperFor(layout.pageSize());
    if (!paper)
        throw std::runtime_error(queue + " has no paper " + layout.pageSize().name().toStdString());
    QSizeF mm = paper->sizeMm;
    if (layout.orientation() == QPageLayout::Landscape)
        mm.transpose();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const double pixelsPerMm = dotsPerInch / kMillimetresPerInch;
    return QSize(int((mm.width() - margins.left() - margins.right()) * pixelsPerMm + 1e-6),
                 int((mm.height() - margins.top() - margins.bottom()) * pixelsPerMm + 1e-6));
}

// What libcups itself says of a queue's default resolution, for failure
// messages.
std::string SpoolerResolutionDefault(const std::string &queue)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest)
        return std::string("no destination: ") + cupsLastErrorString();
    cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    std::ostringstream out;
    ipp_attribute_t *attr =
        info ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution") : nullptr;
    if (!attr) {
        out << "no printer-resolution-default";
    } else {
        int vertical = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int horizontal = ippGetResolution(attr, 0, &vertical, &units);
        out << "printer-resolution-default " << horizontal << "x" << vertical
            << (units == IPP_RES_PER_CM ? " dpcm" : " dpi");
    }
    if (info)
        cupsFreeDestInfo(info);
    cupsFreeDests(1, dest);
    return out.str();
}

class QueuesAtEachResolution : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const int dpi : kResolutions)
            ASSERT_EQ(AddQueueAtResolution(dpi), QueueAt(dpi));
    }
    static void TearDownTestSuite()
    {
        for (const int dpi : kResolutions)
            RemoveQueue(QueueAt(dpi));
    }

    static PrintDestination QueueWithLayout(const std::string &queue, const QPageLayout &layout)
    {
        PrintDestination destination;
        destination.kind = PrintDestination::Kind::Queue;
        destination.name = QString::fromStdString(queue);
        destination.layout = layout;
        return destination;
    }
};

class QueueResolutionTest : public QueuesAtEachResolution,
                            public ::testing::WithParamInterface<int> { };

TEST_P(QueueResolutionTest, PrinterReportsTheQueueDefault)
{
    const int dpi = GetParam();
    PrintDestination queueDefaults;
    queueDefaults.kind = PrintDestination::Kind::Queue;
    queueDefaults.name = QString::fromStdString(QueueAt(dpi));
    Printer printer;
    printer.setDestination(queueDefaults);
    EXPECT_EQ(printer.takePageSetup().resolution, dpi)
        << "libcups says: " << SpoolerResolutionDefault(QueueAt(dpi));
}

INSTANTIATE_TEST_SUITE_P(Largest, QueueResolutionTest, ::testing::ValuesIn(kResolutions),
                         [](const auto &info) { return std::to_string(info.param) + "dpi"; });

using SheetCase = std::tuple<Paper, QPageLayout::Orientation, int, bool>;

std::string CaseName(const ::testing::TestParamInfo<SheetCase> &info)
{
    const auto &[paper, orientation, dpi, millimetres] = info.param;
    return std::string(paper.name) +
           (orientation == QPageLayout::Landscape ? "_Landscape_" : "_Portrait_") +
           std::to_string(dpi) + "dpi_" + (millimetres ? "mm" : "cm");
}

// A raster pixel's place on the page, in millimetres from the top-left
// corner of the unrotated page: pdftoppm shows the page turned by its
// rotation, clockwise.
QRectF OnUnrotatedPage(const QRectF &shown, int rotationDegrees, const QSizeF &paperMm)
{
    const auto unturn = [&](QPointF p) {
        switch (rotationDegrees) {
        case 90:
            return QPointF(p.y(), paperMm.height() - p.x());
        case 180:
            return QPointF(paperMm.width() - p.x(), paperMm.height() - p.y());
        case 270:
            return QPointF(paperMm.width() - p.y(), p.x());
        default:
            return p;
        }
    };
    return QRectF(unturn(shown.topLeft()), unturn(shown.bottomRight())).normalized();
}

// Where the ink of a printed page lies, in millimetres on the unrotated
// page.
struct InkSpread {
    long inkPixels = 0;
    long outsidePixels = 0;
    QRectF bounds; // of all ink
    std::string firstOutside;
};

InkSpread SpreadOfInk(const PrintedPage &page, int rotationDegrees, const QRectF &printableMm)
{
    const double mmPerPx = page.mmPerPx();
    const QSizeF paperMm(page.paperWidthMm(), page.paperHeightMm());
    // A pixel closer than one raster pixel to the printable area counts as
    // inside: the rasteriser may spread an edge into the next pixel.
    const QRectF allowed = printableMm.marginsAdded(QMarginsF(mmPerPx, mmPerPx, mmPerPx, mmPerPx));
    InkSpread spread;
    for (int y = 0; y < page.heightPx(); ++y) {
        for (int x = 0; x < page.widthPx(); ++x) {
            if (page.darkness(x + 0.5, y + 0.5) <= kInkDarkness)
                continue;
            ++spread.inkPixels;
            const QRectF pixel = OnUnrotatedPage(QRectF(x * mmPerPx, y * mmPerPx, mmPerPx, mmPerPx),
                                                 rotationDegrees, paperMm);
            spread.bounds = spread.inkPixels == 1 ? pixel : spread.bounds.united(pixel);
            if (!allowed.intersects(pixel) && spread.outsidePixels++ == 0) {
                std::ostringstream where;
                where << "raster pixel (" << x << ", " << y << ") at " << pixel.left() << " mm, "
                      << pixel.top() << " mm";
                spread.firstOutside = where.str();
            }
        }
    }
    return spread;
}

long DarkPixels(const QImage &picture)
{
    long dark = 0;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        dark += std::count_if(row, row + grey.width(), [](uchar v) { return v < 128; });
    }
    return dark;
}

std::string Text(const QRectF &r)
{
    std::ostringstream out;
    out << "(" << r.left() << ", " << r.top() << ") - (" << r.right() << ", " << r.bottom()
        << ") mm";
    return out.str();
}

class LargestSheetTest : public QueuesAtEachResolution,
                         public ::testing::WithParamInterface<SheetCase> { };

TEST_P(LargestSheetTest, PreviewsAndPrintsOnePageInsideThePrintableArea)
{
    const auto &[paper, orientation, dpi, millimetres] = GetParam();
    const std::string queue = QueueAt(dpi);
    const QPageLayout layout = SetupDialogLayout(queue, paper.size, orientation);
    Printer printer;
    printer.setDestination(QueueWithLayout(queue, layout));
    ASSERT_EQ(printer.takePageSetup().resolution, dpi)
        << "libcups says: " << SpoolerResolutionDefault(queue);

    SheetParameters sheet;
    const FakeInputs inputs(kSmallestRadius, kLargestRadius, kStep, millimetres);

    {
        SCOPED_TRACE("preview");
        RecordingNotice notice;
        TForm2 form(printer, sheet, inputs, notice);
        form.show(); // runs FormShow
        QCoreApplication::processEvents();
        EXPECT_EQ(notice.texts, std::vector<std::string>{});
        const auto *view = form.findChild<PageView *>(QStringLiteral("Image1"));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->page().has_value());
        EXPECT_EQ(view->page()->dotsPerInch(), dpi);
        EXPECT_EQ(view->page()->size(), QueuePrintableSize(queue, layout, dpi));
        EXPECT_GT(DarkPixels(form.grab().toImage()), 0) << "the preview shows nothing";
        form.hide();
    }

    const std::string printed = QueueFile(queue);
    fs::remove(printed);
    const std::size_t jobsBefore = CountAllJobs(queue);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run());
    EXPECT_EQ(notice.texts, std::vector<std::string>{});
    ASSERT_EQ(CountAllJobs(queue), jobsBefore + 1);
    ASSERT_EQ(WaitForJobEnd(LatestJobId(queue)), IPP_JSTATE_COMPLETED);

    const PdfInfo info = ReadPdfInfo(printed);
    EXPECT_EQ(info.pages, 1);
    const PrintedPage page = PrintedPage::Rasterise(printed, kRasterDotsPerInch);
    // The unrotated page is the chosen paper in the chosen orientation.
    const QRectF paperMm = layout.fullRect(QPageLayout::Millimeter);
    EXPECT_NEAR(page.paperWidthMm(), paperMm.width(), kPaperSlackMm);
    EXPECT_NEAR(page.paperHeightMm(), paperMm.height(), kPaperSlackMm);

    const QRectF printableMm = layout.paintRect(QPageLayout::Millimeter);
    const InkSpread ink = SpreadOfInk(page, info.rotationDegrees, printableMm);
    ASSERT_GT(ink.inkPixels, 0) << "nothing printed";
    EXPECT_EQ(ink.outsidePixels, 0)
        << "first: " << ink.firstOutside << "; ink " << Text(ink.bounds) << ", printable "
        << Text(printableMm) << ", page turned by " << info.rotationDegrees;
    EXPECT_NEAR(ink.bounds.left(), printableMm.left(), kReachMm) << Text(ink.bounds);
    EXPECT_NEAR(ink.bounds.right(), printableMm.right(), kReachMm) << Text(ink.bounds);
}

INSTANTIATE_TEST_SUITE_P(Largest, LargestSheetTest,
                         ::testing::Combine(::testing::ValuesIn(Papers()),
                                            ::testing::Values(QPageLayout::Portrait,
                                                              QPageLayout::Landscape),
                                            ::testing::ValuesIn(kResolutions), ::testing::Bool()),
                         CaseName);

} // namespace
} // namespace galbures::test
