#pragma once

#include "PageSetup.h"

#include <QRect>

#include <optional>

class QPainter;

namespace galbures {

// What a page is drawn on, which says where its printable area lies.
enum class PageDevice {
    // The whole paper, from its top-left corner (a PDF): the printable area
    // lies at the queue's exact margins, and ink is kept off the margins.
    Paper,
    // The printable area itself, in whole device pixels (a printer's page
    // through Qt's print support), which the clip keeps to.
    PrintableArea,
    // An image of the printable area, as large as it (the preview): nothing
    // beyond it to keep ink off.
    Image,
};

// Maps the page of `setup` onto the device `painter` draws on: clips to
// what ink may reach, places the sheet's centre line on the printable
// area's centre and its top on the area's top, and stretches it by the
// calibration about that centre. Afterwards the painter's coordinates are
// the page's (device pixels, origin at the printable area's top-left, as
// DrawArcSheet draws), through whatever transform the painter had.
//
// `shown`: the part of the printable area to be drawn, device pixels of
// the unstretched page; none for the whole of it. Returns the part of the
// page, in its own coordinates, that can reach it: a QtSurface's visible
// area.
QRect MapPageOntoDevice(QPainter &painter, const PageSetup &setup, PageDevice device,
                        const std::optional<QRect> &shown = std::nullopt);

} // namespace galbures
