#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tk::geometry {

// Triangulates one polygon with holes by ear clipping. The coordinates are
// flat (x0, y0, x1, y1, ...): the outer ring first, then each hole ring, the
// vertex index at which each hole ring starts given in holeStarts. Rings may
// run either way round. The result holds vertex indices, three per triangle;
// degenerate rings give no triangles.
class EarClipper {
 public:
  static std::vector<std::uint32_t> triangulate(std::span<const double> coordinates,
                                                std::span<const std::uint32_t> holeStarts = {});
};

}  // namespace tk::geometry
