// The print command through the filter chains of real printer drivers
// (drivers-fixture.sh): the spooler lays the page out and turns it into CUPS
// raster (or PostScript) exactly as for the real printer, and the arcs are
// measured in what the driver would have received.

#include "CupsRaster.h"
#include "GaugeOnPaper.h"
#include "PrintedPage.h"
#include "RunTool.h"
#include "SpoolerSupport.h"
#include "TrueSize.h"
#include "Units.h"
#include "WindowFakes.h"

#include "PrintCommand.h"
#include "Printer.h"
#include "QueueFacts.h"
#include "SheetParameters.h"

#include <QFile>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

// libcups' PPD reader, deprecated with PPDs themselves, reads the queues' own.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace galbures::test {
namespace {

namespace fs = std::filesystem;

constexpr double kCentreToleranceMm = 0.05;
// Beyond half a device pixel, what a radius may be off by.
constexpr double kRadiusSlackMm = 0.05;
// The paper in the raster, against the queue's: its points as floats.
constexpr double kPaperSlackMm = 0.01;
// Ink this far inside the printable area's edge is the area's own.
constexpr double kEdgeSlackMm = 0.1;
constexpr double kInkDarkness = 0.1;

struct DriverCase {
    const char *name;
    const char *queue;
    QPageSize::PageSizeId paper;
    std::optional<int> chosenResolution; // none: the queue's own
    int dotsPerInch;                     // what the page is drawn and rastered at
    // The area the driver really prints, millimetres from the paper's edges,
    // when its PPD says more (none: the PPD's own).
    std::optional<QMarginsF> driverMargins;
    const char *requiredOption; // what the driver must be given, or ""
    // A default of the queue's PPD set for the case ("OutputMode=Draft"),
    // and the one that puts it back; "" for none.
    const char *queueDefault = "";
    const char *queueDefaultBack = "";
    double largestRadiusMm = 100; // the sheet: every 10 mm from 10 mm to this
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The smallest arc measured: in landscape the labels, turned with the
    // page, come within the search window of the arcs under 40 mm.
    double smallestRadiusMm = 10;
};

// Sets a default of a queue's PPD (lpadmin -o), as its administrator would.
void SetQueueDefault(const char *queue, const char *option)
{
    RunTool(QStringLiteral("lpadmin"),
            {QStringLiteral("-h"), QString::fromStdString(SpoolerSocket()), QStringLiteral("-p"),
             QString::fromLatin1(queue), QStringLiteral("-o"), QString::fromLatin1(option)});
}

// Puts the queue's default back however the test ends.
struct QueueDefault {
    QueueDefault(const DriverCase &c)
        : back(c.queueDefaultBack)
        , queue(c.queue)
    {
        if (*c.queueDefault)
            SetQueueDefault(queue, c.queueDefault);
    }
    ~QueueDefault()
    {
        if (*back)
            SetQueueDefault(queue, back);
    }
    const char *back;
    const char *queue;
};

void PrintTo(const DriverCase &c, std::ostream *os) { *os << c.name; }

// Gutenprint's Stylus C88 prints A4 with 9 pt at the sides and the bottom,
// as its driver reports in the spooler's debug log ("left margin 9.000").
const QMarginsF kStylusMarginsMm(9 * kMillimetresPerPoint, 0, 9 * kMillimetresPerPoint,
                                 9 * kMillimetresPerPoint);

std::string KeptFolder() { return SpoolerDir() + "/drivers"; }

std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page as the driver's printer would print it: the raster, or the
// PostScript rendered by Ghostscript at the page's resolution.
RasterOnPaper KeptPage(const std::string &stem, int dotsPerInch, int &pages)
{
    if (fs::exists(stem + ".ras")) {
        const std::vector<CupsRasterPage> raster = ReadCupsRaster(stem + ".ras");
        pages = int(raster.size());
        return OnPaper(raster.front());
    }
    // The printer's job language around the PostScript is not PostScript.
    std::string ps = ReadText(stem + ".ps");
    const std::size_t start = ps.find("%!PS");
    const std::size_t eof = ps.rfind("%%EOF");
    if (start == std::string::npos)
        throw std::runtime_error("no PostScript in " + stem + ".ps");
    ps = ps.substr(start, eof == std::string::npos ? std::string::npos : eof + 5 - start);
    pages = 0;
    for (std::size_t at = ps.find("%%Page:"); at != std::string::npos;
         at = ps.find("%%Page:", at + 1))
        ++pages;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("page.ps"));
    const QString out = dir.filePath(QStringLiteral("page.pgm"));
    {
        std::ofstream file(in.toStdString(), std::ios::binary);
        file << ps;
    }
    RunTool(QStringLiteral("gs"),
            {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
             QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pgmraw"),
             QStringLiteral("-dFIXEDRESOLUTION"), QStringLiteral("-r%1").arg(dotsPerInch),
             QStringLiteral("-dGraphicsAlphaBits=1"), QStringLiteral("-sOutputFile=") + out, in});
    RasterOnPaper page{PrintedPage::ReadPgm(out.toStdString(), dotsPerInch)};
    page.paperWidthMm = page.page.paperWidthMm();
    page.paperHeightMm = page.page.paperHeightMm();
    return page;
}

// The darkest ink found outside `area` (millimetres on paper) in the page.
double InkOutside(const RasterOnPaper &kept, const QRectF &area)
{
    const PrintedPage &page = kept.page;
    const double mmPerPx = page.mmPerPx();
    double darkest = 0;
    for (int y = 0; y < page.heightPx(); ++y) {
        const double yMm = kept.topMm + (y + 0.5) * mmPerPx;
        for (int x = 0; x < page.widthPx(); ++x) {
            const double xMm = kept.leftMm + (x + 0.5) * mmPerPx;
            if (area.adjusted(-kEdgeSlackMm, -kEdgeSlackMm, kEdgeSlackMm, kEdgeSlackMm)
                    .contains(xMm, yMm))
                continue;
            darkest = std::max(darkest, page.darkness(x + 0.5, y + 0.5));
        }
    }
    return darkest;
}

struct PpdPaper {
    QSizeF sizeMm;       // PaperDimension
    QMarginsF marginsMm; // from ImageableArea
};

PpdPaper PaperOfPpd(const std::string &path, const std::string &name)
{
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    if (!ppd)
        throw std::runtime_error("cannot read " + path);
    const ppd_size_t *size = ppdPageSize(ppd, name.c_str());
    if (!size) {
        ppdClose(ppd);
        throw std::runtime_error(path + " has no paper " + name);
    }
    PpdPaper paper{
        QSizeF(size->width, size->length) * kMillimetresPerPoint,
        QMarginsF(size->left, size->length - size->top, size->width - size->right, size->bottom) *
            kMillimetresPerPoint};
    ppdClose(ppd);
    return paper;
}

class DriverPrintTest : public ::testing::TestWithParam<DriverCase> { };

TEST_P(DriverPrintTest, ArcsInWhatTheDriverReceivesAreTrueAndCentred)
{
    const DriverCase &c = GetParam();
    const QueueDefault queueDefault(c);
    const QueueFacts facts = ReadQueueFacts(QString::fromLatin1(c.queue));
    const std::optional<QueuePaper> paper = facts.paperFor(QPageSize(c.paper));
    ASSERT_TRUE(paper) << c.queue << " has no such paper";
    // What the queue's PPD says of the paper, which the printer prints on.
    const PpdPaper own =
        PaperOfPpd(SpoolerDir() + "/" + c.queue + ".ppd", QPageSize(c.paper).key().toStdString());

    Printer printer;
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = QString::fromLatin1(c.queue);
    destination.layout =
        QPageLayout(paper->size, c.orientation, paper->margins, QPageLayout::Millimeter);
    destination.resolution = c.chosenResolution;
    printer.setDestination(destination);
    EXPECT_EQ(printer.takePageSetup().resolution, c.dotsPerInch) << "not what the driver draws at";
    const GaugePage gauge = GaugePageOf(printer);

    for (const auto &entry : fs::directory_iterator(KeptFolder()))
        fs::remove(entry.path());

    // Whole half circles up to 90 mm; 100 mm is wider than most printable areas.
    std::vector<double> radiiMm;
    for (double r = c.largestRadiusMm; r >= 10; r -= 10)
        radiiMm.push_back(r);
    const std::size_t measured = static_cast<std::size_t>(std::count_if(
        radiiMm.begin(), radiiMm.end(), [&](double r) { return r >= c.smallestRadiusMm; }));
    SheetParameters sheet;
    FakeInputs inputs(10, std::int32_t(c.largestRadiusMm), 10, true);
    RecordingNotice notice;
    ASSERT_TRUE(PrintCommand(printer, sheet, inputs, notice).run())
        << ::testing::PrintToString(notice.texts);
    EXPECT_TRUE(notice.texts.empty()) << notice.texts.front();
    const int job = LatestJobId(c.queue);
    ASSERT_EQ(WaitForJobEnd(job, std::chrono::seconds(120)), IPP_JSTATE_COMPLETED)
        << JobFailureReason(job);

    const std::string stem = KeptFolder() + "/" + c.queue + "-" + std::to_string(job);
    const std::string options = ReadText(stem + ".options");
    if (*c.requiredOption) {
        EXPECT_NE(options.find(c.requiredOption), std::string::npos) << options;
    }
    int pages = 0;
    const RasterOnPaper kept = KeptPage(stem, c.dotsPerInch, pages);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(kept.page.dotsPerInch(), c.dotsPerInch);

    // The queue's own paper, to the hundredth of a millimetre; rendered
    // PostScript shows it to a device pixel.
    const QSizeF paperMm = own.sizeMm;
    const double paperSlackMm =
        fs::exists(stem + ".ps") ? kMillimetresPerInch / c.dotsPerInch : kPaperSlackMm;
    EXPECT_NEAR(kept.paperWidthMm, paperMm.width(), paperSlackMm);
    EXPECT_NEAR(kept.paperHeightMm, paperMm.height(), paperSlackMm);

    const QMarginsF margins = c.driverMargins.value_or(own.marginsMm);
    const QRectF printable(margins.left(), margins.top(),
                           paperMm.width() - margins.left() - margins.right(),
                           paperMm.height() - margins.top() - margins.bottom());
    EXPECT_LT(InkOutside(kept, printable), kInkDarkness);

    const double mmPerPx = kMillimetresPerInch / kept.page.dotsPerInch();
    const double toleranceMm = mmPerPx / 2 + kRadiusSlackMm;
    // In landscape the page lies turned a quarter counter-clockwise on the
    // paper: its top along the paper's left edge, its centre line across
    // the paper at the printable area's middle height, its arcs opening
    // towards the paper's left.
    const bool landscape = c.orientation == QPageLayout::Landscape;
    const double centreLine = landscape ? printable.center().y() : printable.center().x();
    double worstRadius = 0, worstCentre = 0;
    for (std::size_t i = 0; i < measured; ++i) {
        const double radius = radiiMm[i];
        SCOPED_TRACE("arc of " + std::to_string(radius) + " mm");
        ArcSearch search;
        const double down = gauge.arcTopMm(i) + radius;
        search.centre = landscape
                            ? PointMm{margins.left() + down - kept.leftMm, centreLine - kept.topMm}
                            : PointMm{centreLine - kept.leftMm, margins.top() + down - kept.topMm};
        search.radius = radius;
        if (landscape) {
            search.fromDegrees = 90;
            search.toDegrees = 270;
        }
        const ArcMeasure m = MeasureArc(kept.page, search);
        ASSERT_GE(m.samples, kMinimumRays) << m;
        EXPECT_NEAR(m.circle.radius, radius, toleranceMm) << m;
        const double centre =
            landscape ? kept.topMm + m.circle.centre.y : kept.leftMm + m.circle.centre.x;
        EXPECT_NEAR(centre, centreLine, kCentreToleranceMm) << m;
        worstRadius = std::max(worstRadius, std::abs(m.circle.radius - radius));
        worstCentre = std::max(worstCentre, std::abs(centre - centreLine));
    }
    RecordProperty("worst_radius_error_um", int(std::lround(worstRadius * 1000)));
    RecordProperty("worst_centre_offset_um", int(std::lround(worstCentre * 1000)));
    std::cout << c.name << ": worst radius error " << worstRadius << " mm (tolerance "
              << toleranceMm << "), worst centre offset " << worstCentre << " mm\n";
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverPrintTest,
    ::testing::Values(
        DriverCase{"HpcupsA4", "hpcups", QPageSize::A4, std::nullopt, 600, std::nullopt, ""},
        // hpcups' A4 is 841.68 points long, which its raster lays on 842:
        // in landscape that would move the centre line 0.11 mm sideways.
        DriverCase{"HpcupsA4Landscape", "hpcups", QPageSize::A4, std::nullopt, 600, std::nullopt,
                   "", "", "", 90, QPageLayout::Landscape, 40},
        DriverCase{"HpcupsLetter", "hpcups", QPageSize::Letter, std::nullopt, 600, std::nullopt,
                   ""},
        // The queue's own quality sets the resolution; no Resolution option.
        DriverCase{"HpcupsA4InDraftAt300Dpi", "hpcups", QPageSize::A4, std::nullopt, 300,
                   std::nullopt, "", "OutputMode=Draft", "OutputMode=Normal"},
        // A chosen resolution reaches the driver by the quality that sets it.
        DriverCase{"HpcupsA4ChosenAt300Dpi", "hpcups", QPageSize::A4, 300, 300, std::nullopt,
                   "OutputMode=Draft"},
        DriverCase{"BrlaserA4", "brlaser", QPageSize::A4, std::nullopt, 600, std::nullopt, ""},
        DriverCase{"BrlaserLetter", "brlaser", QPageSize::Letter, std::nullopt, 600, std::nullopt,
                   ""},
        // A chosen resolution reaches the driver by its own option.
        DriverCase{"BrlaserA4ChosenAt1200Dpi", "brlaser", QPageSize::A4, 1200, 1200, std::nullopt,
                   "Resolution=1200dpi"},
        // Arcs wider than the sheet: the driver's own margins stay blank.
        DriverCase{"GutenprintA4", "gutenprint", QPageSize::A4, std::nullopt, 360, kStylusMarginsMm,
                   "StpiShrinkOutput=Crop", "", "", 120},
        DriverCase{"GutenprintA4ChosenAt720Dpi", "gutenprint", QPageSize::A4, 720, 720,
                   kStylusMarginsMm, "StpQuality=High", "", "", 120},
        DriverCase{"PostScriptA4", "postscript", QPageSize::A4, std::nullopt, 600, std::nullopt,
                   ""},
        DriverCase{"PostScriptA4At300Dpi", "postscript", QPageSize::A4, 300, 300, std::nullopt,
                   "Resolution=300dpi"}),
    [](const auto &info) { return std::string(info.param.name); });

// Our reader against libcups' own on what the filters really wrote, and on
// rasters libcups writes itself in both its forms.
CupsRasterPage ReadWithLibcups(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    CupsRasterPage page;
    if (!raster || !cupsRasterReadHeader2(raster, &h)) {
        ::close(fd);
        throw std::runtime_error("libcups reads no page in " + path);
    }
    page.header.resolution[0] = h.HWResolution[0];
    page.header.resolution[1] = h.HWResolution[1];
    page.header.pageSize[0] = h.PageSize[0];
    page.header.pageSize[1] = h.PageSize[1];
    page.header.cupsPageSize[0] = h.cupsPageSize[0];
    page.header.cupsPageSize[1] = h.cupsPageSize[1];
    for (int i = 0; i < 4; ++i)
        page.header.imagingBox[i] = h.cupsImagingBBox[i];
    page.header.width = h.cupsWidth;
    page.header.height = h.cupsHeight;
    page.header.bitsPerColor = h.cupsBitsPerColor;
    page.header.bitsPerPixel = h.cupsBitsPerPixel;
    page.header.bytesPerLine = h.cupsBytesPerLine;
    page.header.colorOrder = h.cupsColorOrder;
    page.header.colorSpace = h.cupsColorSpace;
    page.lines.resize(std::size_t(h.cupsBytesPerLine) * h.cupsHeight);
    for (unsigned y = 0; y < h.cupsHeight; ++y) {
        if (cupsRasterReadPixels(raster, page.lines.data() + std::size_t(y) * h.cupsBytesPerLine,
                                 h.cupsBytesPerLine) != h.cupsBytesPerLine) {
            cupsRasterClose(raster);
            ::close(fd);
            throw std::runtime_error("libcups cuts " + path + " short");
        }
    }
    cupsRasterClose(raster);
    ::close(fd);
    return page;
}

void ExpectSamePage(const CupsRasterPage &ours, const CupsRasterPage &theirs)
{
    const CupsRasterHeader &a = ours.header, &b = theirs.header;
    EXPECT_EQ(a.resolution[0], b.resolution[0]);
    EXPECT_EQ(a.resolution[1], b.resolution[1]);
    EXPECT_EQ(a.pageSize[0], b.pageSize[0]);
    EXPECT_EQ(a.pageSize[1], b.pageSize[1]);
    EXPECT_EQ(a.cupsPageSize[0], b.cupsPageSize[0]);
    EXPECT_EQ(a.cupsPageSize[1], b.cupsPageSize[1]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.imagingBox[i], b.imagingBox[i]) << i;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bitsPerPixel, b.bitsPerPixel);
    EXPECT_EQ(a.bytesPerLine, b.bytesPerLine);
    EXPECT_EQ(a.colorSpace, b.colorSpace);
    ASSERT_EQ(ours.lines.size(), theirs.lines.size());
    EXPECT_TRUE(ours.lines == theirs.lines) << "the pixels differ";
}

struct WrittenCase {
    const char *name;
    cups_mode_t mode;
    unsigned bitsPerPixel;
    cups_cspace_t space;
};

void PrintTo(const WrittenCase &c, std::ostream *os) { *os << c.name; }

class CupsRasterReaderTest : public ::testing::TestWithParam<WrittenCase> { };

// A page with runs, repeated lines, lone pixels and a blank end of line,
// written by libcups, reads back the same through both readers.
TEST_P(CupsRasterReaderTest, ReadsWhatLibcupsWritesAsLibcupsDoes)
{
    const WrittenCase &c = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("page.ras")).toStdString();
    cups_page_header2_t h{};
    h.HWResolution[0] = 720;
    h.HWResolution[1] = 360;
    h.PageSize[0] = 595;
    h.PageSize[1] = 842;
    h.cupsPageSize[0] = 595.44f;
    h.cupsPageSize[1] = 841.68f;
    h.cupsImagingBBox[0] = 18;
    h.cupsImagingBBox[1] = 14;
    h.cupsImagingBBox[2] = 577.44f;
    h.cupsImagingBBox[3] = 827.68f;
    h.cupsWidth = 301;
    h.cupsHeight = 97;
    h.cupsBitsPerPixel = c.bitsPerPixel;
    h.cupsBitsPerColor = c.space == CUPS_CSPACE_RGB ? 8 : c.bitsPerPixel;
    h.cupsBytesPerLine = (h.cupsWidth * h.cupsBitsPerPixel + 7) / 8;
    h.cupsColorSpace = c.space;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsNumColors = c.space == CUPS_CSPACE_RGB ? 3 : 1;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        cups_raster_t *raster = cupsRasterOpen(fd, c.mode);
        ASSERT_NE(raster, nullptr);
        ASSERT_TRUE(cupsRasterWriteHeader2(raster, &h));
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            for (unsigned x = 0; x < line.size(); ++x) {
                // Bands of equal lines, runs of equal bytes, lone values,
                // and the last third of some lines blank.
                const unsigned band = y / 7;
                unsigned char v = (x / 5 + band) % 3 == 0 ? 0xff : (band * 37 + x * 11) & 0xff;
                if (band % 2 && x > 2 * line.size() / 3)
                    v = c.space == CUPS_CSPACE_K ? 0x00 : 0xff;
                line[x] = v;
            }
            ASSERT_EQ(cupsRasterWritePixels(raster, line.data(), h.cupsBytesPerLine),
                      h.cupsBytesPerLine);
        }
        cupsRasterClose(raster);
        ::close(fd);
    }
    const std::vector<CupsRasterPage> ours = ReadCupsRaster(path);
    ASSERT_EQ(ours.size(), 1u);
    ExpectSamePage(ours.front(), ReadWithLibcups(path));
}

INSTANTIATE_TEST_SUITE_P(
    Written, CupsRasterReaderTest,
    ::testing::Values(
        WrittenCase{"UncompressedGrey", CUPS_RASTER_WRITE, 8, CUPS_CSPACE_SW},
        WrittenCase{"CompressedGrey", CUPS_RASTER_WRITE_COMPRESSED, 8, CUPS_CSPACE_SW},
        WrittenCase{"CompressedBlackBits", CUPS_RASTER_WRITE_COMPRESSED, 1, CUPS_CSPACE_K},
        WrittenCase{"CompressedRgb", CUPS_RASTER_WRITE_COMPRESSED, 24, CUPS_CSPACE_RGB},
        WrittenCase{"UncompressedRgb", CUPS_RASTER_WRITE, 24, CUPS_CSPACE_RGB}),
    [](const auto &info) { return std::string(info.param.name); });

// What the raster drivers' chains really write (1-bit black, 8-bit RGB at
// 720 x 360 dpi), read by both.
TEST(DriverRasterReaderTest, ReadsTheFiltersOwnRastersAsLibcupsDoes)
{
    for (const char *queue : {"brlaser", "gutenprint"}) {
        SCOPED_TRACE(queue);
        for (const auto &entry : fs::directory_iterator(KeptFolder()))
            fs::remove(entry.path());
        const std::string pdf = SpoolerDir() + "/raster-check.pdf";
        fs::copy_file("/usr/share/cups/data/default-testpage.pdf", pdf,
                      fs::copy_options::overwrite_existing);
        RunTool(QStringLiteral("lp"),
                {QStringLiteral("-h"), QString::fromStdString(SpoolerSocket()),
                 QStringLiteral("-d"), QString::fromLatin1(queue), QStringLiteral("-o"),
                 QStringLiteral("media=A4"), QString::fromStdString(pdf)});
        const int job = LatestJobId(queue);
        ASSERT_EQ(WaitForJobEnd(job, std::chrono::seconds(120)), IPP_JSTATE_COMPLETED)
            << JobFailureReason(job);
        const std::string path = KeptFolder() + "/" + queue + "-" + std::to_string(job) + ".ras";
        const std::vector<CupsRasterPage> ours = ReadCupsRaster(path);
        ASSERT_EQ(ours.size(), 1u);
        ExpectSamePage(ours.front(), ReadWithLibcups(path));
    }
}

} // namespace
} // namespace galbures::test
