#pragma once

#include "PrintedPage.h"
#include "SpoolerSupport.h"
#include "Units.h"

#include <string>

// The queue that distorted-fixture.sh adds, which prints like a printer
// whose paper comes out 1 % narrow and 0.5 % long. The values mirror the
// fixture's: change them together.
namespace galbures::test::distorted {

inline constexpr const char *kQueue = "deformante";
// The paper's scale across and along, about its lower-left corner.
inline constexpr double kAcross = 0.99;
inline constexpr double kAlong = 1.005;
// Its A4, in the PPD's whole points.
inline constexpr double kPaperHeightMm = 842 * (kMillimetresPerPoint);

// The "paper": what the queue's device writes.
inline std::string PrintedFile() { return QueueFile(kQueue); }

// Where a point of the page sent (millimetres from the paper's top-left
// corner) lands on the printed paper.
inline PointMm OnPaper(PointMm sent)
{
    return {sent.x * kAcross, kPaperHeightMm - (kPaperHeightMm - sent.y) * kAlong};
}

} // namespace galbures::test::distorted
