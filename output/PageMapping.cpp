#include "PageMapping.h"

#include <QPainter>
#include <QRectF>
#include <QTransform>

namespace galbures {

MappedPage MapPageOntoDevice(QPainter &painter, const PageSetup &setup, PageDevice device,
                             const std::optional<QRect> &shown)
{
    QTransform place;
    switch (device) {
    case PageDevice::Paper: {
        // Clipped on the paper, in its own pixels. The sheet's centre line
        // (half the width in whole pixels) on the exact printable area's
        // own centre, its top at the area's top.
        painter.setClipRect(setup.printableClip());
        const QRectF printable = setup.exactPrintableRect();
        place = QTransform::fromTranslate(printable.center().x() - setup.pageWidth() / 2,
                                          printable.top());
        break;
    }
    case PageDevice::PrintableArea:
        painter.setClipRect(setup.printableArea);
        break;
    case PageDevice::Image:
        break;
    }
    painter.setTransform(place, true);
    // A calibrated page is drawn stretched about the printable area's centre.
    const QTransform stretch = setup.drawingTransform();
    if (!shown)
        return {setup.drawnArea(), stretch};
    return {stretch.inverted().mapRect(QRectF(*shown)).toAlignedRect(), stretch};
}

} // namespace galbures
