#pragma once

#include <QPointF>
#include <QSizeF>

#include <cmath>

// The on-screen ruler of the document pages. Positions are in viewport
// coordinates unless named global; the ruler's local frame has its origin at
// the centre and its x axis along the ruler. Registered by the annotation
// subsystem while a workspace is open.
class RulerController {
 public:
  static constexpr double halfBandWidth = 49.5;

  virtual ~RulerController() = default;

  virtual bool isVisible() const = 0;
  virtual QPointF center() const = 0;
  // Degrees in 0..180.
  virtual double angle() const = 0;
  virtual double length() const = 0;
  // The global position of the view's top-left corner.
  virtual QPointF viewportOrigin() const = 0;
  virtual void setViewportOrigin(QPointF origin) = 0;

  // The centre moves by the delta, clamped to the view.
  virtual void moveBy(QPointF delta, QSizeF viewSize) = 0;
  // Normalised and rounded to the nearest whole degree.
  virtual void setAngle(double degrees) = 0;
  virtual void setPose(QPointF center, QSizeF viewSize, double degrees) = 0;
  virtual void updateViewport(QSizeF viewSize) = 0;
  virtual void updateZoom(double zoom) = 0;
  // Shows the ruler for a view of the screen size at the zoom, or hides it.
  virtual void toggle(QSizeF screenSize, double zoom) = 0;

  QPointF toViewport(QPointF global) const { return global - viewportOrigin(); }
  QPointF toLocal(QPointF viewportPoint) const { return rotate(viewportPoint - center(), -angle()); }
  bool isOnRuler(QPointF global) const {
    const QPointF local = toLocal(toViewport(global));
    return std::abs(local.x()) <= length() / 2 && std::abs(local.y()) <= halfBandWidth;
  }

  // Modulo 180 into 0..180; within 0.5 of 180 reads as 180.
  static double normalizeAngle(double degrees) {
    double angle = std::fmod(degrees, 180.0);
    if (angle < 0) angle += 180;
    return 180 - angle <= 0.5 ? 180 : angle;
  }
  static QPointF rotate(QPointF point, double degrees) {
    const double radians = degrees * M_PI / 180;
    return {point.x() * std::cos(radians) - point.y() * std::sin(radians),
            point.x() * std::sin(radians) + point.y() * std::cos(radians)};
  }
};
