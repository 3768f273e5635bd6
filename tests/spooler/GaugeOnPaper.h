#pragma once

#include "DrawingSurface.h"
#include "PageSetup.h"
#include "Printer.h"
#include "Units.h"

#include <cstddef>
#include <cstdint>

// Where a print puts the gauge's arcs, for the tests that measure them on
// paper. Millimetres, y downwards.
namespace galbures::test {

// The generic PDF printer's PPD, which the fixtures' file queues print
// with (the A4 copy, its Letter copy, the distorting queue's): 18 pt
// margins at the sides, 36 pt at the top and the bottom.
inline constexpr double kFixtureSideMarginMm = 18 * kMillimetresPerPoint;
inline constexpr double kFixtureTopMarginMm = 36 * kMillimetresPerPoint;
inline constexpr double kFixtureBottomMarginMm = 36 * kMillimetresPerPoint;

// The page a print would draw on: its set-up and its labels' half-height.
struct GaugePage {
    PageSetup setup;
    std::int32_t labelHalfHeight = 0; // device pixels

    double mmPerPx() const { return kMillimetresPerInch / setup.resolution; }
    // The sheet's centre line from the printable area's left; the program
    // puts it on a whole device pixel.
    double centreXMm() const { return (setup.pageWidth() / 2) * mmPerPx(); }
    // The top of arc `i` (0 the first drawn, the largest) below the
    // printable area's top: each is four label half-heights below the last.
    double arcTopMm(std::size_t i) const
    {
        return 4.0 * labelHalfHeight * double(i + 1) * mmPerPx();
    }
};

// Asked of the page's own canvas through a job that is then aborted, so it
// is the one the print will draw on.
inline GaugePage GaugePageOf(Printer &printer)
{
    GaugePage page{printer.takePageSetup()};
    printer.beginDocument(page.setup);
    page.labelHalfHeight = printer.pageCanvas().textHeight("T") / 2;
    printer.abort();
    return page;
}

} // namespace galbures::test
