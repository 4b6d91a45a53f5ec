#pragma once

#include "folira/drawpath/fountain_polygon.h"

#include <span>
#include <vector>

// A fountain outline's pieces, each the convex hull of two consecutive tips,
// overlap their neighbours by the whole tip they share: the corners of that
// tip inside a neighbour add nothing to their union but work for it. In
// stroke order, each piece loses every corner that lies, with both its
// neighbours, strictly inside the piece before it as that piece now stands,
// then inside the piece after it; a piece wholly inside goes. What a piece
// loses lies inside a piece that keeps it at that moment, so the union of
// the pieces stays exactly what it was at every step.
class FountainCoveredCorners {
 public:
  // The pieces, in stroke order and each counter-clockwise, without their
  // covered corners.
  static std::vector<FountainPolygonPtr> trimmed(std::span<const FountainPolygonPtr> pieces);
};
