/*
 * Thins out overlapping convex pieces in one sweep along the stroke. Each piece is cut first
 * against the nearest surviving piece before it, already trimmed, and then against the next one,
 * still untrimmed. The input pieces are never modified: a piece that loses corners is replaced by
 * a new polygon, and an unchanged one is passed on as the same pointer.
 */
#include "folira/drawpath/fountain_covered_corners.h"

#include <algorithm>

namespace {

// Needs at least one corner. The members must stay declared in this order, because right and
// bottom are initialised from left and top.
struct CornerBox {
  double left, top, right, bottom;

  explicit CornerBox(const FountainPolygon& polygon)
      : left(polygon.front().x), top(polygon.front().y), right(left), bottom(top) {
    for (const FountainPoint& p : polygon) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  }
  bool contains(const FountainPoint& p) const { return p.x > left && p.x < right && p.y > top && p.y < bottom; }
};

// Whether p lies strictly inside a counter-clockwise convex polygon; its
// box turns most corners away at once.
bool strictlyInside(const FountainPolygon& convex, const CornerBox& box, const FountainPoint& p) {
  if (!box.contains(p)) return false;
  // Starting j at the last corner makes the closing edge the first one tested.
  for (std::size_t i = 0, j = convex.size() - 1; i < convex.size(); j = i++) {
    const FountainPoint& a = convex[j];
    const FountainPoint& b = convex[i];
    // For the edge (0,0) to (2,0), the point (1,1) gives 2 and passes, while (1,0) on the edge
    // gives 0 and counts as outside.
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) <= 0) return false;
  }
  return true;
}

// The piece without the corners that lie, with both their neighbours,
// strictly inside the other piece; nullptr when all of it lies there.
FountainPolygonPtr trimmedAgainst(const FountainPolygonPtr& piece, const FountainPolygon& other) {
  const FountainPolygon& corners = *piece;
  const std::size_t count = corners.size();
  // Fewer than three corners enclose nothing, and CornerBox could not be built from an empty
  // polygon.
  if (other.size() < 3) return piece;
  const CornerBox box(other);
  std::vector<bool> inside(count);
  for (std::size_t i = 0; i < count; ++i) inside[i] = strictlyInside(other, box, corners[i]);
  if (count > 0 && std::all_of(inside.begin(), inside.end(), [](bool in) { return in; })) return nullptr;
  auto kept = std::make_shared<FountainPolygon>();
  kept->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A covered corner next to an uncovered one stays, because the edge between them leaves the
    // other piece. If corners 0, 1 and 2 of five are inside, only corner 1 goes. Adding count
    // before subtracting keeps the unsigned index from wrapping.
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
    // The pointer stays valid because the vector is not resized during the loop; dropped pieces
    // remain as null entries until the erase below.
    if (current[i]) before = &current[i];
  }
  std::erase(current, nullptr);
  return current;
}
