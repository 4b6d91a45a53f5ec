#pragma once

#include "toolkit/rx/rx.h"

#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <optional>

// Where a point lies against the ruler, in its own frame: beyond the top
// edge, beyond the bottom edge, beyond either end, or on the body.
enum class RulerRegion { above, below, outside, ruler };

// The on-screen ruler of the document pages. Positions are in viewport
// coordinates unless named global; the ruler's local frame has its origin at
// the centre and its x axis along the ruler: local is the viewport point
// minus the centre turned by +angle, so the ruler shows turned by -angle
// (a growing angle turns it counter-clockwise on screen). Registered by the
// annotation subsystem while a workspace is open.
class RulerController {
 public:
  static constexpr double halfBandWidth = 49.5;
  // Strokes that start this far beyond an edge are locked to it at once.
  static constexpr double snapBandWidth = 25;

  virtual ~RulerController() = default;

  virtual bool isVisible() const = 0;
  virtual QPointF center() const = 0;
  // Degrees in 0..180.
  virtual double angle() const = 0;
  virtual double length() const = 0;
  // The zoom of the view under the ruler: 1 is one PDF point per pixel.
  virtual double zoom() const { return 1; }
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
  // Hidden: shown in the middle of the view, level, twice as long as the
  // view's larger side, at that zoom. Shown: hidden.
  virtual void toggle(QSizeF viewSize, double zoom) = 0;

  // +1 after every change of what the ruler looks like or where it is.
  tk::Rx<qint64> rulerRevision{0};

  QPointF toViewport(QPointF global) const { return global - viewportOrigin(); }
  QPointF toLocal(QPointF viewportPoint) const { return rotate(viewportPoint - center(), angle()); }
  QPointF toGlobal(QPointF local) const { return rotate(local, -angle()) + center() + viewportOrigin(); }
  bool isOnRuler(QPointF global) const { return regionOf(global) == RulerRegion::ruler; }

  RulerRegion regionOf(QPointF global) const {
    const QPointF local = toLocal(toViewport(global));
    if (std::abs(local.x()) > length() / 2) return RulerRegion::outside;
    if (local.y() < -halfBandWidth) return RulerRegion::above;
    if (local.y() > halfBandWidth) return RulerRegion::below;
    return RulerRegion::ruler;
  }
  // The edge whose snap band holds the point, within the ruler's length.
  std::optional<RulerRegion> boundaryNear(QPointF global) const {
    const QPointF local = toLocal(toViewport(global));
    if (std::abs(local.x()) > length() / 2) return std::nullopt;
    if (local.y() >= -halfBandWidth - snapBandWidth && local.y() < -halfBandWidth) return RulerRegion::above;
    if (local.y() > halfBandWidth && local.y() <= halfBandWidth + snapBandWidth) return RulerRegion::below;
    return std::nullopt;
  }
  // The global point on that side's edge, half a stroke outside it so the
  // ink touches the edge; along the ruler it stays within the ends.
  QPointF projectToBoundary(QPointF global, RulerRegion region, double halfStrokeWidth = 0) const {
    const QPointF local = toLocal(toViewport(global));
    const double edge = halfBandWidth + std::max(halfStrokeWidth, 0.0);
    const double x = std::clamp(local.x(), -length() / 2, length() / 2);
    return toGlobal({x, region == RulerRegion::above ? -edge : edge});
  }
  bool hasCrossedBoundary(QPointF global, RulerRegion region, double halfStrokeWidth) const {
    const QPointF local = toLocal(toViewport(global));
    if (std::abs(local.x()) > length() / 2) return false;
    const double edge = halfBandWidth + std::max(halfStrokeWidth, 0.0);
    if (region == RulerRegion::above) return local.y() >= -edge;
    if (region == RulerRegion::below) return local.y() <= edge;
    return false;
  }
  // A locked stroke stays locked; one that started beyond an edge locks to
  // it once it reaches it.
  std::optional<RulerRegion> resolveStrokeLockedBoundary(RulerRegion start, std::optional<RulerRegion> locked,
                                                         QPointF global, double halfStrokeWidth) const {
    if (locked) return locked;
    if ((start == RulerRegion::above || start == RulerRegion::below) &&
        hasCrossedBoundary(global, start, halfStrokeWidth))
      return start;
    return std::nullopt;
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
