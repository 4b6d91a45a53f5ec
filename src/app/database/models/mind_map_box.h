#pragma once

#include <QPointF>
#include <QRectF>

// The rectangle of a free text or a background board on its map.
namespace MindMapBox {

inline QRectF rectOf(double left, double top, double width, double height) { return QRectF(left, top, width, height); }

// The left and top edges belong to the box, the right and bottom ones do not.
inline bool contains(const QRectF& rect, const QPointF& point) {
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom();
}

}  // namespace MindMapBox
