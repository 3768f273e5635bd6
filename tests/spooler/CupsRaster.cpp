/*
 * Decodes CUPS raster files into pages and turns a page into a grey image placed on its paper.
 * ReadCupsRaster loads the whole file, takes byte order and compression from the sync word, then
 * walks header by header, unpacking the lines after each into one flat buffer. Every failure there
 * leaves through fail(), which throws. OnPaper works from such a page alone: it relies on the
 * buffer holding bytesPerLine bytes for each of height lines, which the reader has made sure of.
 */
#include "CupsRaster.h"

#include "Units.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace galbures::test {

namespace {

constexpr std::size_t kHeaderSize = 1796;
// Offsets of the header's fields, bytes.
constexpr std::size_t kResolution = 276;
constexpr std::size_t kPageSize = 352;
constexpr std::size_t kWidth = 372;
constexpr std::size_t kHeight = 376;
constexpr std::size_t kBitsPerColor = 384;
constexpr std::size_t kBitsPerPixel = 388;
constexpr std::size_t kBytesPerLine = 392;
constexpr std::size_t kColorOrder = 396;
constexpr std::size_t kColorSpace = 400;
constexpr std::size_t kCupsPageSize = 428;
constexpr std::size_t kCupsImagingBox = 436;
// A run byte of this value clears the rest of the line.
constexpr std::uint8_t kClearToEnd = 128;
// Colour spaces (cups_cspace_t) read here.
constexpr unsigned kSpaceW = 0, kSpaceRGB = 1, kSpaceK = 3, kSpaceSW = 18, kSpaceSRGB = 19;
// Bounds both sides before any buffer is sized from them, so that a damaged header is reported as
// a bad page size.
constexpr std::size_t kLargestSide = 100000;

// Being [[noreturn]], it lets callers use it as the last branch of a check without a return after
// it.
[[noreturn]] void fail(const std::string &path, const std::string &why)
{
    throw std::runtime_error("CUPS raster " + path + ": " + why);
}

// A view of one page header that decodes its 32-bit fields on demand. It borrows the bytes, so the
// file's data must outlive it.
class Fields {
public:
    Fields(const std::uint8_t *header, bool bigEndian)
        : m_header(header)
        , m_bigEndian(bigEndian)
    { }

    unsigned at(std::size_t offset) const
    {
        // Putting the value together by shifts works whatever the host's byte order and the
        // field's alignment. Big-endian bytes 00 00 02 58 give 2 * 256 + 88 = 600. The casts come
        // before the shifts because a byte promotes to int, where a high bit shifted by 24 would
        // reach the sign.
        const std::uint8_t *p = m_header + offset;
        return m_bigEndian
                   ? unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | p[3]
                   : unsigned(p[3]) << 24 | unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
    }
    float real(std::size_t offset) const
    {
        const unsigned bits = at(offset);
        float value;
        // Copies the bit pattern; a cast of the pointer would break the aliasing rules, and a
        // plain conversion would change the bits.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t *m_header;
    bool m_bigEndian;
};

// In the four spaces listed a sample measures light, so white is all ones. Any other space is
// taken as ink, where zero leaves the paper bare.
bool whiteIsZero(unsigned space)
{
    return space != kSpaceW && space != kSpaceRGB && space != kSpaceSW && space != kSpaceSRGB;
}

} // namespace

std::vector<CupsRasterPage> ReadCupsRaster(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString().toStdString());
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    const std::size_t end = std::size_t(data.size());
    if (end < 4)
        fail(path, "no sync word");
    const std::string sync(data.constData(), 4);
    bool bigEndian = true;
    bool compressed = true;
    if (sync == "RaS2" || sync == "2SaR")
        compressed = true;
    else if (sync == "RaS3" || sync == "3SaR")
        compressed = false;
    else
        fail(path, "sync word " + sync + " is not CUPS raster 2 or 3");
    // The word reads forwards when the file is big-endian and backwards when it is little-endian,
    // so its first letter decides.
    bigEndian = sync[0] == 'R';

    std::vector<CupsRasterPage> pages;
    std::size_t pos = 4;
    // pos never passes end, so the unsigned differences end - pos below cannot wrap. A file must
    // end exactly after a page's lines: leftover bytes are taken for another header.
    while (pos < end) {
        if (end - pos < kHeaderSize)
            fail(path, "page header cut short");
        const Fields f(bytes + pos, bigEndian);
        CupsRasterPage page;
        CupsRasterHeader &h = page.header;
        h.resolution[0] = f.at(kResolution);
        h.resolution[1] = f.at(kResolution + 4);
        h.pageSize[0] = f.at(kPageSize);
        h.pageSize[1] = f.at(kPageSize + 4);
        h.width = f.at(kWidth);
        h.height = f.at(kHeight);
        h.bitsPerColor = f.at(kBitsPerColor);
        h.bitsPerPixel = f.at(kBitsPerPixel);
        h.bytesPerLine = f.at(kBytesPerLine);
        h.colorOrder = f.at(kColorOrder);
        h.colorSpace = f.at(kColorSpace);
        for (int i = 0; i < 2; ++i)
            h.cupsPageSize[i] = f.real(kCupsPageSize + 4 * std::size_t(i));
        for (int i = 0; i < 4; ++i)
            h.imagingBox[i] = f.real(kCupsImagingBox + 4 * std::size_t(i));
        pos += kHeaderSize;
        // The line length must be the pixels' bits rounded up to whole bytes: 10 pixels of 1 bit
        // need (10 + 7) / 8 = 2. Later indexing into the lines depends on this agreement.
        if (h.width == 0 || h.height == 0 || h.width > kLargestSide || h.height > kLargestSide ||
            h.bitsPerPixel == 0 ||
            h.bytesPerLine != (std::size_t(h.width) * h.bitsPerPixel + 7) / 8)
            fail(path, "bad page size");

        const std::size_t lineBytes = h.bytesPerLine;
        const std::size_t total = lineBytes * h.height;
        page.lines.reserve(total);
        if (!compressed) {
            if (end - pos < total)
                fail(path, "cut short");
            page.lines.assign(bytes + pos, bytes + pos + total);
            pos += total;
            pages.push_back(std::move(page));
            continue;
        }
        // Each line: a repeat count (the line shows count + 1 times), then
        // runs of whole pixels: n < 128, the next pixel n + 1 times; n > 128,
        // 257 - n pixels as they are; 128, clear to the end of the line.
        const std::size_t unit = (h.bitsPerPixel + 7) / 8;
        // A cleared line end must come out white, and which byte that is depends on the colour
        // space.
        const std::uint8_t clear = whiteIsZero(h.colorSpace) ? 0x00 : 0xff;
        std::vector<std::uint8_t> line(lineBytes);
        while (page.lines.size() < total) {
            if (pos >= end)
                fail(path, "cut short");
            const std::size_t repeat = std::size_t(bytes[pos++]) + 1;
            std::size_t x = 0;
            while (x < lineBytes) {
                if (pos >= end)
                    fail(path, "cut short");
                const std::uint8_t run = bytes[pos++];
                if (run == kClearToEnd) {
                    std::fill(line.begin() + std::ptrdiff_t(x), line.end(), clear);
                    x = lineBytes;
                } else if (run < kClearToEnd) {
                    // Lengths are in units of whole bytes: a pixel of 24 bits is 3, so run 3
                    // writes 12 bytes from 3 read. Below 8 bits the unit is one byte, holding
                    // several pixels.
                    const std::size_t count = (std::size_t(run) + 1) * unit;
                    if (pos + unit > end || x + count > lineBytes)
                        fail(path, "run past the line");
                    for (std::size_t k = 0; k < count; k += unit)
                        std::copy_n(bytes + pos, unit, line.begin() + std::ptrdiff_t(x + k));
                    pos += unit;
                    x += count;
                } else {
                    // Run 254 copies 257 - 254 = 3 units as they stand, and the longest such run,
                    // 129, copies 128.
                    const std::size_t count = (257 - std::size_t(run)) * unit;
                    if (pos + count > end || x + count > lineBytes)
                        fail(path, "run past the line");
                    std::copy_n(bytes + pos, count, line.begin() + std::ptrdiff_t(x));
                    pos += count;
                    x += count;
                }
            }
            // A repeat count that goes beyond the page's height is cut at the last line: with 8 of
            // 10 lines done, a count byte of 4 adds 2 lines, not 5.
            for (std::size_t i = 0; i < repeat && page.lines.size() < total; ++i)
                page.lines.insert(page.lines.end(), line.begin(), line.end());
        }
        pages.push_back(std::move(page));
    }
    // Reached when the file holds the sync word and nothing more.
    if (pages.empty())
        fail(path, "no page");
    return pages;
}

RasterOnPaper OnPaper(const CupsRasterPage &page)
{
    const CupsRasterHeader &h = page.header;
    const unsigned space = h.colorSpace;
    const bool rgb = space == kSpaceRGB || space == kSpaceSRGB;
    const bool grey = space == kSpaceW || space == kSpaceSW || space == kSpaceK;
    const unsigned channels = rgb ? 3 : 1;
    // Lets through only the layouts that value() below can index: one or three 8-bit channels side
    // by side, or a single bit of white or black.
    if (h.colorOrder != 0 || (!rgb && !grey) ||
        !((h.bitsPerColor == 8 && h.bitsPerPixel == 8 * channels) ||
          (h.bitsPerColor == 1 && h.bitsPerPixel == 1 && grey)))
        throw std::runtime_error("CUPS raster: colour space " + std::to_string(space) + " at " +
                                 std::to_string(h.bitsPerPixel) + " bits is not read here");
    // The pixels are merged in whole groups, so the horizontal resolution must be a multiple of
    // the vertical: 720 x 360 gives groups of 2.
    if (h.resolution[1] == 0 || h.resolution[0] % h.resolution[1] != 0)
        throw std::runtime_error("CUPS raster: resolution " + std::to_string(h.resolution[0]) +
                                 "x" + std::to_string(h.resolution[1]) + " is not read here");
    const unsigned across = h.resolution[0] / h.resolution[1]; // device pixels per square one

    // 255 = white.
    const auto value = [&](unsigned x, unsigned y) -> unsigned {
        const std::uint8_t *line = page.lines.data() + std::size_t(y) * h.bytesPerLine;
        if (h.bitsPerColor == 1) {
            // The leftmost pixel is the byte's highest bit: x = 10 is bit 5 of byte 1. A set bit
            // is black in kSpaceK and white in the others.
            const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
            return (set == (space == kSpaceK)) ? 0 : 255;
        }
        if (rgb)
            return (unsigned(line[3 * x]) + line[3 * x + 1] + line[3 * x + 2]) / 3;
        return space == kSpaceK ? 255 - line[x] : line[x];
    };

    // Rounds down, so columns that do not fill a last group are dropped: 1001 pixels in pairs give
    // 500.
    const unsigned width = h.width / across;
    std::vector<std::uint8_t> greys(std::size_t(width) * h.height);
    for (unsigned y = 0; y < h.height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            unsigned sum = 0;
            for (unsigned k = 0; k < across; ++k)
                sum += value(x * across + k, y);
            greys[std::size_t(y) * width + x] = std::uint8_t(sum / across);
        }

    // After the merging, pixels are square, so the vertical resolution gives the size both ways.
    const double mmPerPx = kMillimetresPerInch / h.resolution[1];
    RasterOnPaper out{PrintedPage::FromGrey(int(h.resolution[1]), int(width), int(h.height),
                                            width * mmPerPx, h.height * mmPerPx, std::move(greys))};
    out.leftMm = h.imagingBox[0] * kMillimetresPerPoint;
    // The box is measured upwards from the paper's bottom edge, the result downwards from its top:
    // a box ending at 830 on a paper 842 points high starts 12 points down.
    out.topMm = (h.cupsPageSize[1] - h.imagingBox[3]) * kMillimetresPerPoint;
    out.paperWidthMm = h.cupsPageSize[0] * kMillimetresPerPoint;
    out.paperHeightMm = h.cupsPageSize[1] * kMillimetresPerPoint;
    return out;
}

} // namespace galbures::test
