#pragma once

namespace galbures {

// Millimetres in an inch: as the sheet's long double arithmetic holds it,
// and as the nearest double, which the rest of the program reckons with.
inline constexpr long double kMillimetresPerInchLong = 25.4L;
inline constexpr double kMillimetresPerInch = static_cast<double>(kMillimetresPerInchLong);
static_assert(kMillimetresPerInch == 25.4);

// Points (PDF's, a PPD's and Qt's page sizes' unit) in an inch.
inline constexpr double kPointsPerInch = 72.0;
inline constexpr double kMillimetresPerPoint = kMillimetresPerInch / kPointsPerInch;

} // namespace galbures
