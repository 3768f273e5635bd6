// Makes the application's 32 x 32, 16-colour icon images from its SVG source.
//
//   galbures_icon_images SVG PNG ICO          writes both images
//   galbures_icon_images --check SVG PNG ICO  exits 1 unless both match the SVG
//
// The SVG is rendered at kSupersample times the icon size; each icon pixel
// takes the colour of the standard 16-colour palette (or transparency) that
// most of its samples are nearest to. The PNG is written by hand because Qt
// writes palette images at 8 bits per pixel; here it is 4 bits, with a palette
// of the colours used. The ICO holds one 4-bit image with the full 16-colour
// palette and a transparency mask, as a classic Windows icon does.

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <optional>

namespace {

constexpr int kIconSize = 32;     // pixels, square
constexpr int kSupersample = 8;   // samples per icon pixel along each axis
constexpr int kOpaqueAlpha = 128; // samples at least this opaque take a colour

// The standard 16-colour palette, in its usual order.
constexpr std::array<QRgb, 16> kPalette = {
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};
constexpr int kTransparent = static_cast<int>(kPalette.size()); // pseudo-index past the palette

// kTransparent or a kPalette index per pixel, rows top to bottom.
using IconPixels = std::array<int, kIconSize * kIconSize>;

int nearestPaletteIndex(QRgb colour)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
        const int dr = qRed(colour) - qRed(kPalette[i]);
        const int dg = qGreen(colour) - qGreen(kPalette[i]);
        const int db = qBlue(colour) - qBlue(kPalette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<IconPixels> renderIcon(const QString &svgPath)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return std::nullopt;
    QImage samples(kIconSize * kSupersample, kIconSize * kSupersample,
                   QImage::Format_ARGB32_Premultiplied);
    samples.fill(Qt::transparent);
    QPainter painter(&samples);
    renderer.render(&painter);
    painter.end();
    samples = samples.convertToFormat(QImage::Format_ARGB32);

    IconPixels pixels{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            std::array<int, kPalette.size() + 1> votes{};
            for (int sy = 0; sy < kSupersample; ++sy) {
                for (int sx = 0; sx < kSupersample; ++sx) {
                    const QRgb sample = samples.pixel(x * kSupersample + sx, y * kSupersample + sy);
                    ++votes[qAlpha(sample) < kOpaqueAlpha ? kTransparent
                                                          : nearestPaletteIndex(sample)];
                }
            }
            // Ties go to the lower index: black first, so outlines stay whole.
            int winner = 0;
            for (int i = 1; i < static_cast<int>(votes.size()); ++i) {
                if (votes[i] > votes[winner])
                    winner = i;
            }
            pixels[y * kIconSize + x] = winner;
        }
    }
    return pixels;
}

QImage toImage(const IconPixels &pixels)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const int index = pixels[y * kIconSize + x];
            image.setPixel(x, y, index == kTransparent ? 0u : kPalette[index]);
        }
    }
    return image;
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLittleEndian16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void appendPngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBigEndian32(out, static_cast<quint32>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    out.append(typed);
    appendBigEndian32(out, crc32(typed));
}

// 4-bit palette PNG; palette entry 0 is the transparent colour, the others
// are the palette colours used, in palette order.
QByteArray encodePng(const IconPixels &pixels)
{
    std::array<int, kPalette.size() + 1> pngIndex{};
    pngIndex.fill(-1);
    pngIndex[kTransparent] = 0;
    QByteArray palette("\0\0\0", 3);
    int used = 1;
    for (int i = 0; i < static_cast<int>(kPalette.size()); ++i) {
        if (std::find(pixels.begin(), pixels.end(), i) == pixels.end())
            continue;
        pngIndex[i] = used++;
        palette.append(static_cast<char>(qRed(kPalette[i])));
        palette.append(static_cast<char>(qGreen(kPalette[i])));
        palette.append(static_cast<char>(qBlue(kPalette[i])));
    }

    QByteArray rows;
    for (int y = 0; y < kIconSize; ++y) {
        rows.append('\0'); // filter type: none
        for (int x = 0; x < kIconSize; x += 2) {
            const int high = pngIndex[pixels[y * kIconSize + x]];
            const int low = pngIndex[pixels[y * kIconSize + x + 1]];
            rows.append(static_cast<char>(high << 4 | low));
        }
    }

    QByteArray header;
    appendBigEndian32(header, kIconSize);
    appendBigEndian32(header, kIconSize);
    header.append("\x04\x03\x00\x00\x00", 5); // 4 bits, palette, deflate, no filter, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "PLTE", palette);
    appendPngChunk(png, "tRNS", QByteArray(1, '\0'));
    appendPngChunk(png, "IDAT", qCompress(rows, 9).mid(4)); // qCompress prefixes the length
    appendPngChunk(png, "IEND", QByteArray());
    return png;
}

// One 32 x 32 4-bit image with an AND mask; bitmap rows run bottom to top.
QByteArray encodeIco(const IconPixels &pixels)
{
    constexpr int colourRowBytes = kIconSize / 2;
    constexpr int maskRowBytes = kIconSize / 8; // already a multiple of 4
    constexpr int headerBytes = 40;
    constexpr int imageBytes = headerBytes + 16 * 4 + kIconSize * (colourRowBytes + maskRowBytes);

    QByteArray ico;
    appendLittleEndian16(ico, 0); // reserved
    appendLittleEndian16(ico, 1); // icon
    appendLittleEndian16(ico, 1); // one image
    ico.append(static_cast<char>(kIconSize));
    ico.append(static_cast<char>(kIconSize));
    ico.append(static_cast<char>(16)); // colours
    ico.append('\0');
    appendLittleEndian16(ico, 1); // planes
    appendLittleEndian16(ico, 4); // bits per pixel
    appendLittleEndian32(ico, imageBytes);
    appendLittleEndian32(ico, static_cast<quint32>(ico.size() + 4));

    appendLittleEndian32(ico, headerBytes);
    appendLittleEndian32(ico, kIconSize);
    appendLittleEndian32(ico, 2 * kIconSize); // colour bitmap and mask
    appendLittleEndian16(ico, 1);
    appendLittleEndian16(ico, 4);
    for (int field = 0; field < 6; ++field) // no compression, sizes and counts left to the reader
        appendLittleEndian32(ico, 0);
    for (const QRgb colour : kPalette) {
        ico.append(static_cast<char>(qBlue(colour)));
        ico.append(static_cast<char>(qGreen(colour)));
        ico.append(static_cast<char>(qRed(colour)));
        ico.append('\0');
    }
    for (int y = kIconSize - 1; y >= 0; --y) {
        for (int x = 0; x < kIconSize; x += 2) {
            const auto index = [&](int column) {
                const int i = pixels[y * kIconSize + column];
                return i == kTransparent ? 0 : i;
            };
            ico.append(static_cast<char>(index(x) << 4 | index(x + 1)));
        }
    }
    for (int y = kIconSize - 1; y >= 0; --y) {
        for (int byte = 0; byte < maskRowBytes; ++byte) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (pixels[y * kIconSize + byte * 8 + bit] == kTransparent)
                    bits |= 0x80 >> bit;
            }
            ico.append(static_cast<char>(bits));
        }
    }
    Q_ASSERT(ico.size() == 22 + imageBytes);
    return ico;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

int fail(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

// The committed images must show what the SVG shows, pixel for pixel; the
// PNG must stay a 4-bit palette image and the ICO is compared byte for byte.
int check(const IconPixels &pixels, const QString &pngPath, const QString &icoPath)
{
    const QString regenerate = QStringLiteral("; rebuild the target regenerate_icon_images");
    const std::optional<QByteArray> png = readFile(pngPath);
    if (!png)
        return fail(QStringLiteral("cannot read ") + pngPath);
    if (png->size() < 26 || png->at(24) != 4 || png->at(25) != 3)
        return fail(pngPath + QStringLiteral(" is not a 4-bit palette PNG") + regenerate);
    const QImage expected = toImage(pixels);
    const QImage committed = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    if (committed.size() != expected.size())
        return fail(pngPath + QStringLiteral(" is not 32 x 32") + regenerate);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            if (committed.pixel(x, y) != expected.pixel(x, y)) {
                return fail(QStringLiteral("%1 differs from the SVG at (%2, %3)%4")
                                .arg(pngPath)
                                .arg(x)
                                .arg(y)
                                .arg(regenerate));
            }
        }
    }
    const std::optional<QByteArray> ico = readFile(icoPath);
    if (!ico)
        return fail(QStringLiteral("cannot read ") + icoPath);
    if (*ico != encodeIco(pixels))
        return fail(icoPath + QStringLiteral(" differs from the SVG") + regenerate);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Painting needs an application object, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool checking = !args.isEmpty() && args.front() == QStringLiteral("--check");
    if (checking)
        args.removeFirst();
    if (args.size() != 3)
        return fail(QStringLiteral("usage: galbures_icon_images [--check] SVG PNG ICO"));

    const std::optional<IconPixels> pixels = renderIcon(args[0]);
    if (!pixels)
        return fail(QStringLiteral("cannot render ") + args[0]);
    if (checking)
        return check(*pixels, args[1], args[2]);
    if (!writeFile(args[1], encodePng(*pixels)) || !writeFile(args[2], encodeIco(*pixels)))
        return fail(QStringLiteral("cannot write the images"));
    return 0;
}
