#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct FountainPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const FountainPoint&, const FountainPoint&) = default;
};

// A small convex polygon of a fountain outline, shared and never changed, so
// that meshes can recognise polygons they have already incorporated.
using FountainPolygon = std::vector<FountainPoint>;
using FountainPolygonPtr = std::shared_ptr<const FountainPolygon>;

// The outline of a stroke as its latest build left it: the committed
// polygons, which later points no longer change, followed by the tentative
// ones of the stroke's end, which every further build replaces.
struct FountainPolygonList {
  std::vector<FountainPolygonPtr> polygons;
  std::size_t tentativeCount = 0;

  std::size_t committedCount() const { return polygons.size() - tentativeCount; }
};
