#pragma once

#include "PrintedPage.h"

#include <cstdint>
#include <string>
#include <vector>

// CUPS raster, as a spooler's filters hand it to a printer driver: a sync
// word ("RaS2" compressed, "RaS3" uncompressed, either byte order), then per
// page a 1796-byte header and its lines.
namespace galbures::test {

// What the header of one page says, the fields the tests look at.
struct CupsRasterHeader {
    unsigned resolution[2] = {0, 0};    // HWResolution, dots per inch across and along
    unsigned pageSize[2] = {0, 0};      // PageSize, whole points
    float cupsPageSize[2] = {0, 0};     // the paper, points
    float imagingBox[4] = {0, 0, 0, 0}; // cupsImagingBBox: left, bottom, right, top, points
    unsigned width = 0;                 // cupsWidth, pixels
    unsigned height = 0;                // cupsHeight
    unsigned bitsPerColor = 0;
    unsigned bitsPerPixel = 0;
    unsigned bytesPerLine = 0;
    unsigned colorOrder = 0; // 0 chunky; only that is read
    unsigned colorSpace = 0; // cups_cspace_t
};

// One page: its header and its lines as they are, bytesPerLine each.
struct CupsRasterPage {
    CupsRasterHeader header;
    std::vector<std::uint8_t> lines;
};

// Every page of the file. Throws std::runtime_error for a file that is not
// CUPS raster or is cut short.
std::vector<CupsRasterPage> ReadCupsRaster(const std::string &path);

// A page in grey as the arcs are measured on it. The raster covers only the
// driver's printable area (cupsImagingBBox), so the page knows where it lies
// on the paper. Pixels wider than tall (720 x 360 dpi) are averaged across
// into square ones at the vertical resolution.
struct RasterOnPaper {
    PrintedPage page;  // the raster alone: its pixel (0, 0) at (leftMm, topMm)
    double leftMm = 0; // from the paper's left edge
    double topMm = 0;  // from the paper's top edge
    double paperWidthMm = 0;
    double paperHeightMm = 0;
};

// Throws std::runtime_error for colour spaces, orders or depths it cannot
// turn to grey (1-bit and 8-bit black, white and RGB, chunky).
RasterOnPaper OnPaper(const CupsRasterPage &page);

} // namespace galbures::test
