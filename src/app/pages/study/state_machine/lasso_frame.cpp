#include "pages/study/state_machine/lasso_frame.h"

#include <algorithm>
#include <cmath>

double LassoFrame::safeZoom(double zoom) { return std::max(zoom, 0.001); }

double LassoFrame::minimumSelectionExtent(double zoom) { return 50 / safeZoom(zoom); }

double LassoFrame::minimumResizeSelectionExtent(double zoom) { return 30 / safeZoom(zoom); }

double LassoFrame::selectionExtentForContent(double contentExtent, double zoom) {
  return std::max(contentExtent, minimumSelectionExtent(zoom));
}

QPointF LassoFrame::rotatePoint(QPointF p, QPointF pivot, double angle) {
  const QPointF d = p - pivot;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return pivot + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

QRectF LassoFrame::rect() const {
  if (!center) return {};
  return QRectF(center->x() - width / 2, center->y() - height / 2, width, height);
}

namespace {

bool inside(const QRectF& rect, QPointF p) {
  return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

}  // namespace

bool LassoFrame::contains(QPointF document) const {
  if (!center) return false;
  return inside(rect(), rotatePoint(document, *center, -angle));
}

std::optional<ResizeHandle> LassoFrame::handleAt(QPointF document, double zoom) const {
  if (!center) return std::nullopt;
  const QPointF p = rotatePoint(document, *center, -angle);
  const QRectF r = rect();
  const double side = 16 / safeZoom(zoom);
  const std::pair<ResizeHandle, QPointF> corners[] = {{ResizeHandle::topLeft, r.topLeft()},
                                                      {ResizeHandle::topRight, r.topRight()},
                                                      {ResizeHandle::bottomLeft, r.bottomLeft()},
                                                      {ResizeHandle::bottomRight, r.bottomRight()}};
  for (const auto& [handle, corner] : corners)
    if (inside(QRectF(corner.x() - side / 2, corner.y() - side / 2, side, side), p)) return handle;
  if (inside(rotateHandleHitRect(r, zoom), p)) return ResizeHandle::rotate;
  return std::nullopt;
}

QPointF LassoFrame::oppositeAnchor(ResizeHandle handle) const {
  const QRectF r = rect();
  QPointF corner;
  switch (handle) {
    case ResizeHandle::topLeft: corner = r.bottomRight(); break;
    case ResizeHandle::topRight: corner = r.bottomLeft(); break;
    case ResizeHandle::bottomLeft: corner = r.topRight(); break;
    case ResizeHandle::bottomRight: corner = r.topLeft(); break;
    case ResizeHandle::rotate: corner = r.center(); break;
  }
  return rotatePoint(corner, r.center(), angle);
}

QPointF LassoFrame::rotateHandleCenter(const QRectF& rect, double zoom) {
  return QPointF(rect.center().x(), rect.top() - 28 / safeZoom(zoom));
}

QRectF LassoFrame::rotateHandleHitRect(const QRectF& rect, double zoom) {
  const double side = 24 / safeZoom(zoom);
  const QPointF c = rotateHandleCenter(rect, zoom);
  return QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
}

double LassoFrame::anchoredResizeScale(QPointF anchor, QPointF start, QPointF pointer) {
  const QPointF base = start - anchor;
  const double length2 = QPointF::dotProduct(base, base);
  if (length2 <= 0) return 1;
  return QPointF::dotProduct(pointer - anchor, base) / length2;
}
