#pragma once

#include "folira/drawpath/fountain_polygon.h"

#include <span>
#include <vector>

// A fountain outline's pieces, each the convex hull of two consecutive tips,
// overlap the piece before them by the whole tip they share: the corners of
// that tip inside the piece before add nothing to their union but work for
// it. Each piece loses every corner that lies, with both its neighbours,
// strictly inside the piece before it (as that piece was made), and a piece
// wholly inside it goes; what a piece loses so lies in the one before, which
// keeps it or hands it further back to the first piece, which loses nothing.
// The union of the pieces stays exactly what it was.
class FountainCoveredCorners {
 public:
  // The pieces in stroke order, each counter-clockwise, without their
  // covered corners.
  static std::vector<FountainPolygonPtr> trimmed(std::span<const FountainPolygonPtr> pieces);
};
