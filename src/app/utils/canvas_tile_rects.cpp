/*
 * Rectangle arithmetic on edges, for cutting an area into disjoint pieces: subtractRects
 * intersects each remaining piece with each hole and keeps what lies around the cut. Rectangles
 * that merely share an edge neither overlap nor cut each other.
 */
#include "utils/canvas_tile_rects.h"

#include <algorithm>
#include <cmath>

namespace canvas_tile_rects {

namespace {

QRectF fromEdges(double left, double top, double right, double bottom) {
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

bool isEmpty(const QRectF& rect) { return rect.left() >= rect.right() || rect.top() >= rect.bottom(); }

bool overlaps(const QRectF& a, const QRectF& b) {
  return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

// Rectangles apart give inverted edges, not a null rectangle: x spans 0..10 and 20..30 give left
// 20, right 10, which isEmpty reports as empty.
QRectF intersection(const QRectF& a, const QRectF& b) {
  return fromEdges(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::min(a.right(), b.right()),
                   std::min(a.bottom(), b.bottom()));
}

QRectF grown(const QRectF& rect, double margin) { return rect.adjusted(-margin, -margin, margin, margin); }

// No holes, or none that cut, returns rect itself, even an empty one; holes covering it return
// nothing.
std::vector<QRectF> subtractRects(const QRectF& rect, const std::vector<QRectF>& holes) {
  std::vector<QRectF> pieces{rect};
  for (const QRectF& hole : holes) {
    if (pieces.empty()) break;
    std::vector<QRectF> next;
    for (const QRectF& piece : pieces) {
      const QRectF cut = intersection(piece, hole);
      if (isEmpty(cut)) {
        next.push_back(piece);
        continue;
      }
      // Strips above and below take the full width, those beside only the cut's height, so corners
      // are not held twice: 0..10 square less 4..6 square leaves 10x4, 10x4, 4x2 and 4x2.
      if (piece.top() < cut.top()) next.push_back(fromEdges(piece.left(), piece.top(), piece.right(), cut.top()));
      if (cut.bottom() < piece.bottom()) {
        next.push_back(fromEdges(piece.left(), cut.bottom(), piece.right(), piece.bottom()));
      }
      if (piece.left() < cut.left()) next.push_back(fromEdges(piece.left(), cut.top(), cut.left(), cut.bottom()));
      if (cut.right() < piece.right()) next.push_back(fromEdges(cut.right(), cut.top(), piece.right(), cut.bottom()));
    }
    pieces = std::move(next);
  }
  return pieces;
}

}  // namespace canvas_tile_rects
