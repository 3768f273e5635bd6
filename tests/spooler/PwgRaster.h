#pragma once

#include "PrintedPage.h"

#include <string>

namespace galbures::test {

// The first page of a PWG raster file (PWG 5102.4), as a printer receives it
// from the spooler: 8-bit grey ("sgray_8") over the whole paper, pixel i
// covering [i, i + 1) device pixels from the paper's top-left corner. The
// page's resolution is the raster's; its paper size is its pixels'. Throws
// std::runtime_error for a file that is not such a raster, or is cut short.
PrintedPage ReadPwgRaster(const std::string &path);

} // namespace galbures::test
