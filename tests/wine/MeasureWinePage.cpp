// Measures the arcs of a sheet that the Windows program printed under wine,
// on the PDF the private spooler's queue wrote. The Windows test program
// tells the page's facts (GALBURES_SHEET line); every arc must come out
// within half a device pixel + 0.05 mm of its radius.
//
//   galbures_wine_measure PDF DPI HALF_HEIGHT_PX PAGE_WIDTH_PX LEFT_MM TOP_MM BOTTOM_MM R1,R2,...
//
// Prints one line per arc; exits 1 when an arc is off or cannot be measured.

#include "PrintedPage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace galbures::test;

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kRadiusToleranceMm = 0.05;
constexpr int kMinimumRays = 100;
// Arcs clipped so much that less than this of their height shows are too
// short to measure a radius on.
constexpr double kMinimumVisibleDepthMm = 5.0;

std::vector<double> Radii(const std::string &list)
{
    std::vector<double> radii;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        radii.push_back(std::stod(item));
    return radii;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9) {
        std::cerr << "usage: " << argv[0]
                  << " PDF DPI HALF_HEIGHT_PX PAGE_WIDTH_PX LEFT_MM TOP_MM BOTTOM_MM R1,R2,...\n";
        return 2;
    }
    const std::string pdf = argv[1];
    const int dpi = std::atoi(argv[2]);
    const int halfHeight = std::atoi(argv[3]);
    const int pageWidth = std::atoi(argv[4]);
    const double leftMm = std::atof(argv[5]);
    const double topMarginMm = std::atof(argv[6]);
    const double bottomMarginMm = std::atof(argv[7]);
    const std::vector<double> radii = Radii(argv[8]);

    const double mmPerDevicePx = kMmPerInch / dpi;
    const double toleranceMm = 0.5 * mmPerDevicePx + kRadiusToleranceMm;
    const PrintedPage page = PrintedPage::Rasterise(pdf);
    // The program centres the arcs on the printable area's middle pixel.
    const double centreXMm = leftMm + (pageWidth / 2) * mmPerDevicePx;
    const double printableBottomMm = page.paperHeightMm() - bottomMarginMm;
    std::printf("paper %.2f x %.2f mm, %d dpi: tolerance %.4f mm\n", page.paperWidthMm(),
                page.paperHeightMm(), dpi, toleranceMm);

    int measured = 0;
    bool ok = true;
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const double radius = radii[i];
        // Each arc's top is four label half-heights below the previous one's.
        const double topMm = topMarginMm + 4.0 * halfHeight * double(i + 1) * mmPerDevicePx;
        if (printableBottomMm - topMm < kMinimumVisibleDepthMm)
            break;
        ArcSearch search;
        search.centre = {centreXMm, topMm + radius};
        search.radius = radius;
        const ArcMeasure m = MeasureArc(page, search);
        const double error = m.circle.radius - radius;
        const bool good = m.samples >= kMinimumRays && std::fabs(error) <= toleranceMm;
        std::printf("arc %6.2f mm: measured %8.4f mm, error %+.4f mm, %d rays %s\n", radius,
                    m.circle.radius, error, m.samples, good ? "ok" : "OFF");
        ok = ok && good;
        ++measured;
    }
    if (measured < int(radii.size()) * 3 / 4 || measured == 0) {
        std::printf("only %d of %zu arcs on the page\n", measured, radii.size());
        ok = false;
    }
    return ok ? 0 : 1;
}
