/*
 * Tests points against a turned frame by turning the point back about the centre instead of
 * turning the frame, so that contains and handleAt compare with upright rectangles. Both build on
 * rect(), and without a centre neither finds a hit.
 */
#include "pages/study/state_machine/lasso_frame.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include <QString>

namespace {

// Half-open, unlike QRectF::contains, which also accepts points on the right and bottom edges.
bool inside(const QRectF& rect, QPointF p) {
  return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

QString nameOf(ResizeHandle handle) {
  switch (handle) {
    case ResizeHandle::topLeft: return QStringLiteral("topLeft");
    case ResizeHandle::topRight: return QStringLiteral("topRight");
    case ResizeHandle::bottomLeft: return QStringLiteral("bottomLeft");
    case ResizeHandle::bottomRight: return QStringLiteral("bottomRight");
    case ResizeHandle::rotate: return QStringLiteral("rotate");
  }
  return {};
}

}  // namespace

QRectF LassoFrame::rect() const {
  if (!center) return {};
  return QRectF(center->x() - width / 2, center->y() - height / 2, width, height);
}

bool LassoFrame::contains(QPointF document) const {
  if (!center) return false;
  // A frame 100 wide and 20 high at the origin, turned a quarter, contains (0, 40): turned back,
  // the point lies 40 along the width.
  return inside(rect(), DrawObjectTransformHelpers::rotatePoint(document, *center, -angle));
}

std::optional<ResizeHandle> LassoFrame::handleAt(QPointF document, double zoom) const {
  if (!center) return std::nullopt;
  const QPointF p = DrawObjectTransformHelpers::rotatePoint(document, *center, -angle);
  const QRectF r = rect();
  // Dividing by the zoom keeps the squares the same size on screen: a clamped zoom of 2 gives 8
  // document units, 4 to each side of the corner.
  const double side = 16 / DrawObjectTransformHelpers::clampedZoom(zoom);
  const std::pair<ResizeHandle, QPointF> corners[] = {{ResizeHandle::topLeft, r.topLeft()},
                                                      {ResizeHandle::topRight, r.topRight()},
                                                      {ResizeHandle::bottomLeft, r.bottomLeft()},
                                                      {ResizeHandle::bottomRight, r.bottomRight()}};
  // On a small frame the squares overlap, and the first in the list wins.
  for (const auto& [handle, corner] : corners)
    if (inside(QRectF(corner.x() - side / 2, corner.y() - side / 2, side, side), p)) return handle;
  if (inside(DrawObjectTransformHelpers::getRotateHandleHitRect(r, zoom), p)) return ResizeHandle::rotate;
  return std::nullopt;
}

QPointF LassoFrame::oppositeAnchor(ResizeHandle handle) const {
  return DrawObjectTransformHelpers::oppositeResizeAnchor(rect(), nameOf(handle), angle);
}
