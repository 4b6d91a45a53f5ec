/*
 * Carries global points into the ruler's own frame, where the ruler lies along x around the origin
 * and above means negative y, so every test is a comparison of x with half the length and of y
 * with the half band width. The ruler is read anew at each call and no lock is stored here: the
 * caller passes the locked edge back in.
 */
#include "pages/study/state_machine/ruler_stroke_lock.h"

#include "controllers/ruler_controller.h"

#include <algorithm>
#include <cmath>

QPointF RulerStrokeLock::_local(QPointF global) const { return _ruler.toLocal(_ruler.toViewport(global)); }

bool RulerStrokeLock::_withinLength(QPointF local) const { return std::abs(local.x()) <= _ruler.length() / 2; }

RulerRegion RulerStrokeLock::regionOf(QPointF global) const {
  const QPointF local = _local(global);
  if (!_withinLength(local)) return RulerRegion::outside;
  if (local.y() < -RulerController::halfBandWidth) return RulerRegion::above;
  if (local.y() > RulerController::halfBandWidth) return RulerRegion::below;
  return RulerRegion::ruler;
}

// A point exactly on an edge counts as the ruler's body and not as near it, while the far limit of
// the snap band is included.
std::optional<RulerRegion> RulerStrokeLock::boundaryNear(QPointF global) const {
  const QPointF local = _local(global);
  if (!_withinLength(local)) return std::nullopt;
  const double edge = RulerController::halfBandWidth;
  if (local.y() >= -edge - snapBandWidth && local.y() < -edge) return RulerRegion::above;
  if (local.y() > edge && local.y() <= edge + snapBandWidth) return RulerRegion::below;
  return std::nullopt;
}

QPointF RulerStrokeLock::projectToBoundary(QPointF global, RulerRegion edge, double halfStrokeWidth) const {
  const QPointF local = _local(global);
  const double half = _ruler.length() / 2;
  const double offset = RulerController::halfBandWidth + halfStrokeWidth;
  const QPointF onEdge(std::clamp(local.x(), -half, half), edge == RulerRegion::above ? -offset : offset);
  // Undoes _local step by step: turn by the ruler's angle, then add its centre and the viewport
  // origin.
  return RulerController::rotate(onEdge, _ruler.angle()) + _ruler.center() + _ruler.viewportOrigin();
}

std::optional<RulerRegion> RulerStrokeLock::resolveStrokeLockedBoundary(RulerRegion startRegion,
                                                                        std::optional<RulerRegion> locked,
                                                                        QPointF global, double halfStrokeWidth) const {
  // An existing lock wins before any test, so a locked stroke keeps its edge even past the ruler's
  // ends.
  if (locked) return locked;
  const QPointF local = _local(global);
  if (!_withinLength(local)) return std::nullopt;
  const double edge = RulerController::halfBandWidth + halfStrokeWidth;
  // Only the near side is tested, so a fast stroke that jumps over the whole band between two
  // points still locks to the edge it started beside.
  if (startRegion == RulerRegion::above && local.y() >= -edge) return startRegion;
  if (startRegion == RulerRegion::below && local.y() <= edge) return startRegion;
  return std::nullopt;
}
