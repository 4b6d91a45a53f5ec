#include "folira/drawpath/fountain_covered_corners.h"

#include <algorithm>

namespace {

// Whether p lies strictly inside a counter-clockwise convex polygon.
bool strictlyInside(const FountainPolygon& convex, const FountainPoint& p) {
  if (convex.size() < 3) return false;
  for (std::size_t i = 0, j = convex.size() - 1; i < convex.size(); j = i++) {
    const FountainPoint& a = convex[j];
    const FountainPoint& b = convex[i];
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) <= 0) return false;
  }
  return true;
}

// The piece without the corners that lie, with both their neighbours,
// strictly inside the other piece; nullptr when all of it lies there.
FountainPolygonPtr trimmedAgainst(const FountainPolygonPtr& piece, const FountainPolygon& other) {
  const FountainPolygon& corners = *piece;
  const std::size_t count = corners.size();
  std::vector<bool> inside(count);
  for (std::size_t i = 0; i < count; ++i) inside[i] = strictlyInside(other, corners[i]);
  if (count > 0 && std::all_of(inside.begin(), inside.end(), [](bool in) { return in; })) return nullptr;
  auto kept = std::make_shared<FountainPolygon>();
  kept->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!(inside[i] && inside[(i + count - 1) % count] && inside[(i + 1) % count])) kept->push_back(corners[i]);
  }
  if (kept->size() == count) return piece;
  return kept;
}

}  // namespace

std::vector<FountainPolygonPtr> FountainCoveredCorners::trimmed(std::span<const FountainPolygonPtr> pieces) {
  std::vector<FountainPolygonPtr> current(pieces.begin(), pieces.end());
  const FountainPolygonPtr* before = nullptr;
  for (std::size_t i = 0; i < current.size(); ++i) {
    FountainPolygonPtr piece = current[i];
    if (before) piece = trimmedAgainst(piece, **before);
    if (piece && i + 1 < current.size()) piece = trimmedAgainst(piece, *current[i + 1]);
    current[i] = std::move(piece);
    if (current[i]) before = &current[i];
  }
  std::erase(current, nullptr);
  return current;
}
