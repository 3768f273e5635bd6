#pragma once

// How closely the tests that measure printed arcs hold them to true size.
namespace galbures::test {

// What a measured radius may be off by on paper, in millimetres.
inline constexpr double kRadiusToleranceMm = 0.05;
// The fewest rays an arc must be found on for its measure to count.
inline constexpr int kMinimumRays = 100;

} // namespace galbures::test
