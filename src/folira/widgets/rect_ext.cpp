/*
 * Rectangle and range helpers with explicit edge rules, unlike QRectF::contains, which accepts
 * points on the edges.
 */
#include "folira/widgets/rect_ext.h"

#include <algorithm>
#include <cmath>

namespace RectExt {

QRectF inflateHV(const QRectF& rect, double h, double v) { return rect.adjusted(-h, -v, h, v); }

bool containsPoint(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// A rectangle does not contain itself, since its bottom right corner lies on the excluded edges.
bool containsRect(const QRectF& rect, const QRectF& other) {
  return containsPoint(rect, other.topLeft()) && containsPoint(rect, other.bottomRight());
}

}  // namespace RectExt

namespace RangeDouble {

double range(double value, double min, double max) {
  // std::clamp is undefined for min above max; here bounds 8 and 2 give 5.
  if (std::isnan(min) || std::isnan(max) || min >= max) return (min + max) / 2;
  return std::clamp(value, min, max);
}

}  // namespace RangeDouble
