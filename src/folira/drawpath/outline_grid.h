#pragma once

#include <cstdint>
#include <vector>

// United outlines are computed on a grid of 1/65536 of the stroke's unit,
// far below anything a zoom can show.
inline constexpr double kOutlineGrid = 65536.0;

// The whole number nearest a coordinate, halves away from zero, without a
// call into the maths library; coordinates lie far inside 64 bits.
inline std::int64_t nearestWhole(double value) { return static_cast<std::int64_t>(value + (value < 0 ? -0.5 : 0.5)); }

// A point on that grid, in grid units.
struct OutlineGridPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

using OutlineGridPolygon = std::vector<OutlineGridPoint>;
