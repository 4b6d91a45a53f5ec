#pragma once

#include "controllers/ruler_controller.h"

// The ruler's state, held in logical pixels of the viewport that shows it
// and never stored. The centre stays 42 pixels inside the viewport.
class RulerControllerImpl final : public RulerController {
 public:
  static constexpr double centerMargin = 42;
  static constexpr double initialLength = 800;

  bool isVisible() const override { return _visible; }
  QPointF center() const override { return _center; }
  double angle() const override { return _angle; }
  double length() const override { return _length; }
  double zoom() const override { return _zoom; }
  QPointF viewportOrigin() const override { return _viewportOrigin; }
  void setViewportOrigin(QPointF origin) override { _viewportOrigin = origin; }

  void toggle(QSizeF viewSize, double zoom) override;
  void moveBy(QPointF delta, QSizeF viewSize) override;
  void setAngle(double degrees) override;
  void setPose(QPointF center, QSizeF viewSize, double degrees) override;
  void updateViewport(QSizeF viewSize) override;
  void updateZoom(double zoom) override;

 private:
  static QPointF _clampCenter(QPointF point, QSizeF viewSize);
  // Stores the angle without telling anyone; true when it changed.
  bool _storeAngle(double degrees);
  void _notify();

  bool _visible = false;
  QPointF _center;
  double _angle = 0;
  double _length = initialLength;
  double _zoom = 1;
  QPointF _viewportOrigin;
};
