#pragma once

#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/outline_contours.h"

#include <span>

// The area a fountain tip sweeps from one tip to the next: the union of the
// convex hulls of consecutive tips, built mostly without a polygon union.
// Each hull has two bridges, one on the side where it goes from the earlier
// tip to the later and one on the other. Where the stroke bends, the bridges
// of neighbouring hulls meet on their common tip: on the outside of the bend
// the tip's corners between them belong to the outline, on the inside the
// two bridges cross. A run of hulls is then one contour: the chain of
// bridges on one side, the last tip's cap, the chain on the other side back
// and the first tip's cap, a few points per tip.
//
// A run ends where a tip holds its neighbour (the hull has no bridges; it
// stands alone), where the inside of a bend is too sharp for neighbouring
// bridges to cross, and is split between the tips where its contour would
// touch itself (the stroke running over itself). Only when that leaves more
// than one part are the parts united, a few large polygons instead of one
// per pair of tips.
class FountainSweptOutline {
 public:
  // The tips, each convex and counter-clockwise, in stroke order; scale
  // takes them from the working space into the stroke's units. The tips'
  // corners go onto the grid of opaque fountain vertices, the outline onto
  // the grid of united outlines, so it matches the union of the same hulls.
  static OutlineContours of(std::span<const FountainPolygon> tips, double scale);
};
