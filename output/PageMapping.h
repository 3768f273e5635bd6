#pragma once

#include "PageSetup.h"

#include <QRect>
#include <QTransform>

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

// The page as mapped onto its device: what a QtSurface over the painter
// takes.
struct MappedPage {
    // The part of the page, in its own coordinates, that can reach the part
    // drawn: the surface's visible area.
    QRect drawnArea;
    // The calibration's stretch about the printable area's centre (none when
    // uncalibrated), which the surface applies to its points.
    QTransform stretch;
};

// Maps the page of `setup` onto the device `painter` draws on: clips to
// what ink may reach and places the sheet's centre line on the printable
// area's centre and its top on the area's top. Afterwards the painter's
// coordinates are those of the unstretched page (device pixels, origin at
// the printable area's top-left), through whatever transform the painter
// had; the page is drawn stretched by the calibration through the returned
// stretch, applied to the geometry rather than to the painter, so that a
// calibrated page is stroked as exactly as a plain one.
//
// `shown`: the part of the printable area to be drawn, device pixels of
// the unstretched page; none for the whole of it.
MappedPage MapPageOntoDevice(QPainter &painter, const PageSetup &setup, PageDevice device,
                             const std::optional<QRect> &shown = std::nullopt);

} // namespace galbures
