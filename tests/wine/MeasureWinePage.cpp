// Measures the arcs of a sheet that the Windows program printed under wine,
// on the PDF the private spooler's queue wrote. The Windows test program
// tells the page's facts (GALBURES_SHEET line); every arc must come out
// within half a device pixel + 0.05 mm of its radius.
//
//   galbures_wine_measure PDF DPI HALF_HEIGHT_PX PAGE_WIDTH_PX LEFT_MM TOP_MM BOTTOM_MM R1,R2,...
//                         [PAGE_HEIGHT_PX HORIZONTAL VERTICAL]
//
// With a calibration's factors (and the printable height), each arc must be
// the ellipse of the page stretched by them about the printable area's
// centre. It is measured as that ellipse about the centre the stretched
// page puts it at: its semi-axes within the same tolerance, and its points
// no further from it than that in the mean (root mean square). A page
// stretched about any other point puts the centres a millimetre away,
// which the points' distances show.
//
// Prints one line per arc; exits 1 when an arc is off or cannot be measured.

#include "PrintedPage.h"
#include "TrueSize.h"
#include "Units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using galbures::kMillimetresPerInch;
using namespace galbures::test;

namespace {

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
    if (argc != 9 && argc != 12) {
        std::cerr << "usage: " << argv[0]
                  << " PDF DPI HALF_HEIGHT_PX PAGE_WIDTH_PX LEFT_MM TOP_MM BOTTOM_MM R1,R2,..."
                     " [PAGE_HEIGHT_PX HORIZONTAL VERTICAL]\n";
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
    const bool calibrated = argc == 12;
    const int pageHeight = calibrated ? std::atoi(argv[9]) : 0;
    const double horizontal = calibrated ? std::atof(argv[10]) : 1.0;
    const double vertical = calibrated ? std::atof(argv[11]) : 1.0;

    const double mmPerDevicePx = kMillimetresPerInch / dpi;
    const double toleranceMm = 0.5 * mmPerDevicePx + kRadiusToleranceMm;
    const PrintedPage page = PrintedPage::Rasterise(pdf);
    // The program centres the arcs on the printable area's middle pixel.
    const double centreXMm = leftMm + (pageWidth / 2) * mmPerDevicePx;
    const double printableBottomMm = page.paperHeightMm() - bottomMarginMm;
    // A calibrated page is stretched about the printable area's centre.
    const PointMm stretchCentre{leftMm + pageWidth * mmPerDevicePx / 2,
                                topMarginMm + pageHeight * mmPerDevicePx / 2};
    std::printf("paper %.2f x %.2f mm, %d dpi: tolerance %.4f mm\n", page.paperWidthMm(),
                page.paperHeightMm(), dpi, toleranceMm);

    int measured = 0;
    bool ok = true;
    double worstMm = 0; // the largest error of a radius or a semi-axis
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const double radius = radii[i];
        // Each arc's top is four label half-heights below the previous one's.
        const double topMm = topMarginMm + 4.0 * halfHeight * double(i + 1) * mmPerDevicePx;
        if (printableBottomMm - topMm < kMinimumVisibleDepthMm)
            break;
        ArcSearch search;
        search.centre = {stretchCentre.x + (centreXMm - stretchCentre.x) * horizontal,
                         stretchCentre.y + (topMm + radius - stretchCentre.y) * vertical};
        search.radius = radius;
        if (!calibrated) {
            const ArcMeasure m = MeasureArc(page, search);
            const double error = m.circle.radius - radius;
            const bool good = m.samples >= kMinimumRays && std::fabs(error) <= toleranceMm;
            std::printf("arc %6.2f mm: measured %8.4f mm, error %+.4f mm, %d rays %s\n", radius,
                        m.circle.radius, error, m.samples, good ? "ok" : "OFF");
            ok = ok && good;
            worstMm = std::max(worstMm, std::fabs(error));
        } else {
            search.stretchX = horizontal;
            search.stretchY = vertical;
            const StretchedArcMeasure m = MeasureStretchedArc(page, search);
            const double errors[] = {m.ellipse.horizontal - radius * horizontal,
                                     m.ellipse.vertical - radius * vertical};
            const bool good = m.samples >= kMinimumRays && std::fabs(errors[0]) <= toleranceMm &&
                              std::fabs(errors[1]) <= toleranceMm && m.rmsMm <= toleranceMm;
            std::printf("arc %6.2f mm stretched: semi-axes %8.4f x %8.4f mm (errors %+.4f, "
                        "%+.4f), points off it by %.4f mm (rms), %d rays %s\n",
                        radius, m.ellipse.horizontal, m.ellipse.vertical, errors[0], errors[1],
                        m.rmsMm, m.samples, good ? "ok" : "OFF");
            ok = ok && good;
            worstMm = std::max({worstMm, std::fabs(errors[0]), std::fabs(errors[1])});
        }
        ++measured;
    }
    std::printf("worst arc error %.4f mm of %d arcs\n", worstMm, measured);
    if (measured < int(radii.size()) * 3 / 4 || measured == 0) {
        std::printf("only %d of %zu arcs on the page\n", measured, radii.size());
        ok = false;
    }
    return ok ? 0 : 1;
}
