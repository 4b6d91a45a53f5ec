/*
 * Turns each item into an upright box and unites the boxes into one rectangle. Strokes are
 * measured from their points or, failing that, their stored size; draw objects and glyphs from
 * their turned corners. resolve sends each box through the same filter, so a malformed one is left
 * out and does not spoil the union. Strokes, draw objects and glyphs count only when placed on the
 * canvas.
 */
#include "utils/mind_map_content_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Also turns down zero and negative sizes. The right and bottom edges are sums, so an overflow to
// infinity is caught here too.
bool isUsable(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
         std::isfinite(r.bottom()) && r.left() < r.right() && r.top() < r.bottom();
}

QRectF centredBox(double x, double y, double width, double height) {
  return {x - width / 2, y - height / 2, width, height};
}

}  // namespace

QRectF MindMapContentBounds::_drawPathBounds(const DrawPath& stroke) {
  const double ox = stroke.offsetXOfPage;
  const double oy = stroke.offsetYOfPage;
  const auto& points = stroke.pointList();
  if (points && points->size() > 0) {
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (std::size_t i = 0; i < points->size(); ++i) {
      left = std::min(left, (*points)[i].x + ox);
      right = std::max(right, (*points)[i].x + ox);
      top = std::min(top, (*points)[i].y + oy);
      bottom = std::max(bottom, (*points)[i].y + oy);
    }
    // NaN coordinates lose the comparisons above and are passed over. This fails when an infinite
    // coordinate was met or an axis had no usable one, and the stored size is used then.
    if (std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom)) {
      // Growing by at least 1 gives a dot or a straight line an area, without which resolve would
      // drop it: a point at (5, 5) with width 0.75 spans 4 to 6 both ways.
      const double grow = std::max(stroke.baseStrokeWidth / 2, 1.0);
      return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-grow, -grow, grow, grow);
    }
  }
  const double grow = stroke.baseStrokeWidth / 2;
  return QRectF(ox, oy, std::max(stroke.width, 1.0), std::max(stroke.height, 1.0)).adjusted(-grow, -grow, grow, grow);
}

QRectF MindMapContentBounds::_rotatedRectBounds(const QRectF& box, double radian) {
  if (radian == 0) return box;
  const QPointF c = box.center();
  const double cosA = std::cos(radian);
  const double sinA = std::sin(radian);
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  // The corners turn about the centre and their extremes make the new box, so a 4 x 2 box turned
  // by a quarter becomes about 2 x 4.
  for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
    const double dx = corner.x() - c.x();
    const double dy = corner.y() - c.y();
    const double x = c.x() + dx * cosA - dy * sinA;
    const double y = c.y() + dx * sinA + dy * cosA;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<QRectF> MindMapContentBounds::resolve(const Content& content) {
  std::optional<QRectF> bounds;
  const auto take = [&](const QRectF& r) {
    if (!isUsable(r)) return;
    bounds = bounds ? bounds->united(r) : r;
  };
  for (const QRectF& r : content.nodeRects) take(r);
  for (const auto& board : content.boards) take(QRectF(board->left, board->top, board->width, board->height));
  for (const auto& text : content.freeTexts) take(QRectF(text->left, text->top, text->width, text->height));
  for (const auto& stroke : content.drawPaths) {
    if (stroke->visable && stroke->positionType == EPositionType::canvas) take(_drawPathBounds(*stroke));
  }
  for (const auto& object : content.drawObjects) {
    const TextOrPictureInfo& info = object->textOrPictureInfo;
    if (info.positionType != EPositionType::canvas) continue;
    take(_rotatedRectBounds(centredBox(info.offsetX, info.offsetY, info.width, info.height), info.radian));
  }
  for (const Tape& tape : content.tapes) {
    const double grow = tape.width / 2;
    // The ends may come in either order; without normalized, growing a negative width would shrink
    // it. A tape from (10, 0) to (0, 0) of width 4 gives (-2, -2) to (12, 2).
    take(QRectF(tape.start, tape.end).normalized().adjusted(-grow, -grow, grow, grow));
  }
  for (const auto& glyph : content.glyphs) {
    if (!glyph.isVisible || glyph.positionType != EPositionType::canvas) continue;
    take(_rotatedRectBounds(centredBox(glyph.offsetX, glyph.offsetY, glyph.width, glyph.height), glyph.radian));
  }
  return bounds;
}
