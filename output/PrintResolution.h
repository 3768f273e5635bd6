#pragma once

#include "QueueFacts.h"

#include <optional>
#include <vector>

namespace galbures {

// The resolutions a page is drawn at, in dots per inch, on every path: the
// print, the preview, the calibration page and the set-up dialog's list.
//
// Below 72 dpi (a PDF point per dot) an 8-point label is under 8 dots high
// and arcs 1 mm apart are under 3 dots apart: the gauge cannot be read.
// Above 9600 dpi, the finest resolution real printers offer, a page only
// grows: an A4 page is already 74 533 × 102 667 dots there, and the
// calibration page's strokes, drawn one dot wide side by side, grow with
// the resolution (10 000 000 dpi takes tens of seconds and over a gigabyte).
inline constexpr int kLowestResolution = 72;
inline constexpr int kHighestResolution = 9600;
// What a page is drawn at when its queue does not say, or says a
// resolution outside these bounds as its default.
inline constexpr int kUnstatedResolution = 1200;

// Whether a page may be drawn at this resolution, each axis in bounds.
constexpr bool UsableResolution(int horizontal, int vertical)
{
    return horizontal >= kLowestResolution && horizontal <= kHighestResolution &&
           vertical >= kLowestResolution && vertical <= kHighestResolution;
}
constexpr bool UsableResolution(const QueueResolution &resolution)
{
    return UsableResolution(resolution.horizontal, resolution.vertical);
}

// The entry of `resolutions` that a choice stands for: the one of both
// figures when the horizontal one is known, else the square one of that
// vertical resolution, else the first of that vertical resolution; -1 when
// there is none.
inline int IndexOfResolution(const std::vector<QueueResolution> &resolutions, int vertical,
                             std::optional<int> horizontal = std::nullopt)
{
    int sameVertical = -1;
    for (std::size_t i = 0; i < resolutions.size(); ++i) {
        const QueueResolution &entry = resolutions[i];
        if (entry.vertical != vertical)
            continue;
        if (entry.horizontal == horizontal.value_or(vertical))
            return static_cast<int>(i);
        if (sameVertical < 0 && !horizontal)
            sameVertical = static_cast<int>(i);
    }
    return sameVertical;
}

} // namespace galbures
