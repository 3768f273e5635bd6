#include "TrueSizeNote.h"

#include "CalibrationPage.h"
#include "PageSetup.h"
#include "QtSurface.h"
#include "Units.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace galbures {

namespace {

const char *const kTitle = "Galbures\u00a0: rayons de %1 à %2 %3, pas de %4 %3";
const char *const kMillimetres = "mm";
const char *const kCentimetres = "cm";
const char *const kNote = "Imprimer à 100\u00a0% (taille réelle)\u00a0: ce trait mesure %1 mm";

// The lines offered, longest first, millimetres.
constexpr int kLineLengthsMm[] = {100, 50};
// Between the note and the printable area; between the text and the line.
constexpr double kClearOfDrawingMm = 0.5;
constexpr double kGapMm = 2.0;
// The line's and its end strokes' widths.
constexpr double kLineWidthMm = 0.2;

// A line's end strokes reach this many device pixels at least, so that a
// ruler finds them at any resolution.
constexpr int kFewestEndColumns = 2;

// The measured line as filled rectangles in device pixels, the painter
// untransformed, where a one-pixel flat-capped pen centred on each pixel
// would lay its lines: two end strokes `endWidth` columns wide from `reach`
// above row `y` to `reach` below it, and between them a line `width` rows
// thick centred on `y` that ends inside them. The ink runs from x - 0.5 to
// x + length - 0.5, at a cost that does not grow with the resolution.
void fillMeasuredLine(QPainter &painter, std::int32_t x, std::int32_t y, std::int32_t length,
                      std::int32_t reach, int endWidth, int width)
{
    const double left = x - 0.5;
    const QRectF start(left, y - reach, endWidth, 2.0 * reach);
    painter.fillRect(start, Qt::black);
    painter.fillRect(start.translated(length - endWidth, 0), Qt::black);
    painter.fillRect(QRectF(x + 1, y - (width - 1) / 2 - 0.5, length - 3, width), Qt::black);
}

} // namespace

QString SheetTitle(const SheetParameters &sheet, const SheetInputs &inputs)
{
    const QLocale french(QLocale::French);
    return QString::fromUtf8(kTitle).arg(
        french.toString(sheet.MinRadius), french.toString(sheet.MaxRadius),
        QString::fromLatin1(inputs.millimetresChosen() ? kMillimetres : kCentimetres),
        french.toString(inputs.step()));
}

void DrawTrueSizeNote(QPainter &painter, const PageSetup &setup)
{
    const double pixelsPerMm = setup.resolution / kMillimetresPerInch;
    const auto px = [pixelsPerMm](double mm) {
        return static_cast<std::int32_t>(std::lround(mm * pixelsPerMm));
    };
    const QRectF printable = setup.exactPrintableRect();
    const QSizeF paper = setup.paperPoints() * (setup.resolution / kPointsPerInch);

    painter.save();
    painter.resetTransform();
    painter.setClipping(false);
    {
        QtSurface surface(
            painter, setup.resolution,
            QRect(0, 0, int(std::ceil(paper.width())), int(std::ceil(paper.height()))));
        const std::int32_t height = surface.textHeight("T");
        const auto bottom = static_cast<std::int32_t>(
            std::floor(printable.top() - kClearOfDrawingMm * pixelsPerMm));
        const std::int32_t top = bottom - height;
        const auto left = static_cast<std::int32_t>(std::ceil(printable.left()));
        const auto right = static_cast<std::int32_t>(std::floor(printable.right()));
        for (const int lengthMm : kLineLengthsMm) {
            const std::string text = QString::fromUtf8(kNote).arg(lengthMm).toStdString();
            const std::int32_t lineStart = left + surface.textWidth(text) + px(kGapMm);
            const std::int32_t lengthPx = px(lengthMm);
            if (top < 0 || lineStart + lengthPx > right)
                continue;
            surface.textOut(left, top, text);
            fillMeasuredLine(painter, lineStart, top + height / 2, lengthPx, height / 4,
                             std::max(kFewestEndColumns, px(kLineWidthMm)),
                             std::max(1, px(kLineWidthMm)));
            break;
        }
    }
    painter.restore();
}

} // namespace galbures
