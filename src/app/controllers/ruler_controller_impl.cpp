/*
 * Holds the ruler's pose and raises a revision counter when it is toggled, moved, turned or
 * zoomed. Showing it lays it out afresh from the view size, while hiding keeps the last pose.
 */
#include "controllers/ruler_controller_impl.h"

void RulerControllerImpl::toggle(QSizeF viewSize, double zoom) {
  if (!_visible) {
    _length = 2 * std::max(viewSize.width(), viewSize.height());
    _center = {viewSize.width() / 2, viewSize.height() / 2};
    _angle = 0;
    _zoom = zoom;
  }
  _visible = !_visible;
  _notify();
}

void RulerControllerImpl::moveBy(QPointF delta, QSizeF viewSize) {
  _center = _clampCenter(_center + delta, viewSize);
  _notify();
}

void RulerControllerImpl::setAngle(double degrees) {
  if (_storeAngle(degrees)) _notify();
}

void RulerControllerImpl::setPose(QPointF center, QSizeF viewSize, double degrees) {
  _center = _clampCenter(center, viewSize);
  // Stored silently, so centre and angle together raise the revision once.
  _storeAngle(degrees);
  _notify();
}

void RulerControllerImpl::updateViewport(QSizeF viewSize) {
  if (_length <= 0) _length = 2 * std::max(viewSize.width(), viewSize.height());
  _center = _clampCenter(_center, viewSize);
}

void RulerControllerImpl::updateZoom(double zoom) {
  if (std::abs(zoom - _zoom) < 0.0001) return;
  _zoom = zoom;
  _notify();
}

QPointF RulerControllerImpl::_clampCenter(QPointF point, QSizeF viewSize) {
  // The inner maximum keeps the upper bound from falling below the lower, which std::clamp
  // requires: a width of 60 gives 42, not 18.
  return {std::clamp(point.x(), centerMargin, std::max(centerMargin, viewSize.width() - centerMargin)),
          std::clamp(point.y(), centerMargin, std::max(centerMargin, viewSize.height() - centerMargin))};
}

bool RulerControllerImpl::_storeAngle(double degrees) {
  // For example, -30 becomes 150 and 179.6 becomes 180.
  const double angle = std::round(normalizeAngle(degrees));
  if (angle == _angle) return false;
  _angle = angle;
  return true;
}

void RulerControllerImpl::_notify() { rulerRevision.set(rulerRevision.value() + 1); }
