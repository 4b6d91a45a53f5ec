#pragma once

#include <QPointF>

#include <deque>
#include <functional>
#include <map>

// Turns the pointers that drag on the viewport into one scale gesture: the
// focal point is their centroid, the scale their mean distance from it
// against that at the start, and the release velocity comes from the last
// 100 ms of focal-point motion. The gesture starts once the pointers have
// moved beyond the slop; a pointer joining or leaving ends the gesture and
// starts the next one with the pointers then down.
class ScaleGestureRecognizer {
 public:
  struct Update {
    QPointF focalPoint;  // global
    QPointF localFocalPoint;
    double scale = 1;
  };
  struct Callbacks {
    std::function<void(QPointF focalPoint, QPointF localFocalPoint)> onStart;
    std::function<void(const Update&)> onUpdate;
    std::function<void(QPointF velocity, double scaleVelocity)> onEnd;
  };

  explicit ScaleGestureRecognizer(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

  // Positions are local and global; times in milliseconds; slop in pixels.
  void addPointer(int id, QPointF local, QPointF global, qint64 timeMs, double slop);
  void movePointer(int id, QPointF local, QPointF global, qint64 timeMs);
  void removePointer(int id, qint64 timeMs);
  void cancel();
  bool isActive() const { return _accepted; }
  bool tracks(int id) const { return _pointers.count(id) != 0; }

 private:
  struct Pointer {
    QPointF local;
    QPointF global;
  };
  struct Sample {
    qint64 timeMs;
    QPointF focal;
    double scale;
  };

  QPointF localFocal() const;
  QPointF globalFocal() const;
  double span(QPointF focal) const;
  double currentScale() const;
  void restartBaseline(qint64 timeMs);
  void end(bool withVelocity, qint64 timeMs);
  QPointF velocityAt(qint64 timeMs, double& scaleVelocity) const;

  Callbacks _callbacks;
  std::map<int, Pointer> _pointers;
  bool _accepted = false;
  double _slop = 18;
  QPointF _initialFocal;
  double _initialSpan = 0;
  std::deque<Sample> _samples;
};
