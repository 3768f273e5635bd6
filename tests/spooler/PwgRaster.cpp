/*
 * Decodes the first page of a PWG raster into a grey buffer and hands it to PrintedPage::FromGrey.
 * The file is read whole, the sync word and the header fields are checked, then the run-length
 * lines are unpacked one by one. The header checks come before the unpacking because the buffer's
 * size and the bounds of every run rest on them. Each rejected file leaves through fail(), which
 * throws, so the code after a check can count on what it tested. Bytes beyond the first page's
 * lines are not looked at.
 */
#include "PwgRaster.h"

#include "Units.h"

#include <QFile>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace galbures::test {

namespace {

// The stream starts with a sync word; each page with a fixed-size header of
// big-endian 32-bit fields at these offsets.
constexpr char kSync[] = "RaS2";
// Four characters: the literal's terminating zero is not part of the stream.
constexpr std::size_t kSyncSize = 4;
constexpr std::size_t kHeaderSize = 1796;
constexpr std::size_t kResolutionX = 276;
constexpr std::size_t kResolutionY = 280;
constexpr std::size_t kWidth = 372;
constexpr std::size_t kHeight = 376;
constexpr std::size_t kBitsPerColor = 384;
constexpr std::size_t kBitsPerPixel = 388;
constexpr std::size_t kBytesPerLine = 392;
constexpr std::size_t kColorSpace = 400;
constexpr std::uint32_t kColorSpaceSGray = 18;
// A run byte of this value fills the rest of the line with white.
constexpr std::uint8_t kFillWhite = 128;
constexpr std::uint8_t kWhite = 255;

[[noreturn]] void fail(const std::string &path, const std::string &why)
{
    throw std::runtime_error("PWG raster " + path + ": " + why);
}

// The caller makes sure that four bytes follow `offset`. The bytes are read as unsigned and
// widened before the shifts, so one above 127 cannot spread its sign: 00 00 02 58 gives 2 * 256 +
// 88 = 600.
std::uint32_t field(const QByteArray &data, std::size_t offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData()) + offset;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

} // namespace

PrintedPage ReadPwgRaster(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString().toStdString());
    const QByteArray data = file.readAll();
    if (std::size_t(data.size()) < kSyncSize + kHeaderSize ||
        !data.startsWith(QByteArray(kSync, kSyncSize)))
        fail(path, "no PWG raster header");

    const std::size_t header = kSyncSize;
    const std::uint32_t dpiX = field(data, header + kResolutionX);
    const std::uint32_t dpiY = field(data, header + kResolutionY);
    const std::uint32_t width = field(data, header + kWidth);
    const std::uint32_t height = field(data, header + kHeight);
    const std::uint32_t bytesPerLine = field(data, header + kBytesPerLine);
    if (field(data, header + kBitsPerColor) != 8 || field(data, header + kBitsPerPixel) != 8 ||
        field(data, header + kColorSpace) != kColorSpaceSGray)
        fail(path, "not 8-bit grey");
    if (dpiX == 0 || dpiX != dpiY)
        fail(path, "resolution " + std::to_string(dpiX) + "x" + std::to_string(dpiY));
    // One byte per pixel and no padding, so a line's bytes equal its pixels. The upper limit also
    // keeps the conversions to int below in range.
    if (width == 0 || height == 0 || bytesPerLine != width || width > 100000 || height > 100000)
        fail(path, "bad page size");

    // Each line: a repeat count (the line shows count + 1 times), then runs:
    // n < 128, the next pixel n + 1 times; n > 128, 257 - n pixels as they
    // are; 128, white to the end of the line.
    std::vector<std::uint8_t> grey;
    grey.reserve(std::size_t(width) * height);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    std::size_t pos = header + kHeaderSize;
    const std::size_t end = std::size_t(data.size());
    std::vector<std::uint8_t> line(width);
    while (grey.size() < line.size() * height) {
        if (pos >= end)
            fail(path, "cut short");
        // A byte of 0 shows the line once, 255 shows it 256 times.
        const std::size_t repeat = std::size_t(bytes[pos++]) + 1;
        std::size_t x = 0;
        while (x < width) {
            if (pos >= end)
                fail(path, "cut short");
            const std::uint8_t run = bytes[pos++];
            if (run == kFillWhite) {
                std::fill(line.begin() + std::ptrdiff_t(x), line.end(), kWhite);
                x = width;
            } else if (run < kFillWhite) {
                const std::size_t count = std::size_t(run) + 1;
                if (pos >= end || x + count > width)
                    fail(path, "run past the line");
                std::fill_n(line.begin() + std::ptrdiff_t(x), count, bytes[pos++]);
                x += count;
            } else {
                // 255 copies 2 pixels, 129 copies 128. Both bounds are checked before copying, so
                // neither the input nor the line is overrun.
                const std::size_t count = 257 - std::size_t(run);
                if (pos + count > end || x + count > width)
                    fail(path, "run past the line");
                std::copy_n(bytes + pos, count, line.begin() + std::ptrdiff_t(x));
                pos += count;
                x += count;
            }
        }
        // The second condition drops repeats that would go past the page's last line, so the
        // buffer ends at exactly width * height.
        for (std::size_t i = 0; i < repeat && grey.size() < line.size() * height; ++i)
            grey.insert(grey.end(), line.begin(), line.end());
    }

    const double mmPerPx = kMillimetresPerInch / dpiX;
    return PrintedPage::FromGrey(int(dpiX), int(width), int(height), width * mmPerPx,
                                 height * mmPerPx, std::move(grey));
}

} // namespace galbures::test
