#pragma once

#include <QRectF>

#include <cmath>

// A part of a page worth drawing: width and height above 0.
inline bool hasVisibleIntersection(const QRectF& rect) { return rect.width() > 0 && rect.height() > 0; }

// A rectangle that can be drawn from or into: finite edges and an area.
inline bool canDrawRect(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom()) && hasVisibleIntersection(rect);
}
