#pragma once

#include <QPointF>

#include <optional>

class RulerController;

// Which side of the ruler a point lies on, in the ruler's own frame.
enum class RulerRegion { above, below, outside, ruler };

// Locks pen strokes to an edge of the on-screen ruler: a stroke that starts
// in the snap band beside an edge, or crosses an edge it started beside,
// follows that edge. Points are global.
class RulerStrokeLock {
 public:
  // How far beside an edge the snap band reaches.
  static constexpr double snapBandWidth = 25;

  explicit RulerStrokeLock(const RulerController& ruler) : _ruler(ruler) {}

  // outside beyond the ruler's ends, ruler on its body.
  RulerRegion regionOf(QPointF global) const;
  // The edge whose snap band holds the point.
  std::optional<RulerRegion> boundaryNear(QPointF global) const;
  // The point moved onto the edge, where a stroke of that half width
  // touches it, within the ruler's length.
  QPointF projectToBoundary(QPointF global, RulerRegion edge, double halfStrokeWidth = 0) const;
  // The edge a stroke follows from this point on: the one it is locked to,
  // or the edge it started beside once it crossed it.
  std::optional<RulerRegion> resolveStrokeLockedBoundary(RulerRegion startRegion, std::optional<RulerRegion> locked,
                                                         QPointF global, double halfStrokeWidth) const;

 private:
  QPointF _local(QPointF global) const;
  bool _withinLength(QPointF local) const;

  const RulerController& _ruler;
};
