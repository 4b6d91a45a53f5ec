#pragma once

#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <vector>

namespace draw_demo {

// The smallest box around the points; an empty box at the origin for none.
inline QRectF pointBounds(const std::vector<QPointF>& points) {
  if (points.empty()) return QRectF();
  const auto [left, right] =
      std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
  const auto [top, bottom] =
      std::minmax_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
  return QRectF(QPointF(left->x(), top->y()), QPointF(right->x(), bottom->y()));
}

}  // namespace draw_demo
