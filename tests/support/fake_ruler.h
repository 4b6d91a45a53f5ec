/*
 * Keeps the pose in public fields that tests can set and read, applies moves unchanged, and
 * ignores viewport, zoom and toggle calls.
 */
#pragma once

#include "controllers/ruler_controller.h"

#include <cmath>

// A ruler without clamping, its viewport at (100, 100) of the screen.
class FakeRuler : public RulerController {
 public:
  bool isVisible() const override { return visible; }
  QPointF center() const override { return _center; }
  double angle() const override { return _angle; }
  double length() const override { return 600; }
  QPointF viewportOrigin() const override { return {100, 100}; }
  void setViewportOrigin(QPointF) override {}
  void moveBy(QPointF delta, QSizeF) override { _center += delta; }
  // Rounds to whole degrees after normalising, unlike setPose: a normalised 44.6 becomes 45 here
  // but stays 44.6 there.
  void setAngle(double degrees) override { _angle = std::round(normalizeAngle(degrees)); }
  void setPose(QPointF center, QSizeF, double degrees) override {
    _center = center;
    _angle = normalizeAngle(degrees);
  }
  void updateViewport(QSizeF) override {}
  void updateZoom(double) override {}
  void toggle(QSizeF, double) override {}

  bool visible = true;
  QPointF _center{300, 300};
  double _angle = 45;
};
