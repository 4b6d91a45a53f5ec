#include "folira/widgets/rect_ext.h"

#include <algorithm>
#include <cmath>

namespace RectExt {

QRectF inflateHV(const QRectF& rect, double h, double v) { return rect.adjusted(-h, -v, h, v); }

bool containsRect(const QRectF& rect, const QRectF& other) {
  const auto inside = [&rect](QPointF point) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
  };
  return inside(other.topLeft()) && inside(other.bottomRight());
}

}  // namespace RectExt

namespace RangeDouble {

double range(double value, double min, double max) {
  if (std::isnan(min) || std::isnan(max) || min >= max) return (min + max) / 2;
  return std::clamp(value, min, max);
}

}  // namespace RangeDouble
