#pragma once

#include <cstdint>
#include <vector>

// United outlines are computed on a grid of 1/65536 of the stroke's unit,
// far below anything a zoom can show.
inline constexpr double kOutlineGrid = 65536.0;

// A point on that grid, in grid units.
struct OutlineGridPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

using OutlineGridPolygon = std::vector<OutlineGridPoint>;
