#pragma once

#include "utils/stroke_motion_predictor.h"

#include <QMetaObject>
#include <QPointF>

#include <chrono>
#include <functional>
#include <optional>

// The prediction state of one drawing pointer: samples go in in screen
// space, the predicted point comes out in the caller's drawing space. The
// predicted point only decorates the live preview and is never stored.
// Losing focus or leaving the active state forgets the history, since the
// next samples would not continue it.
class StrokePredictionSession {
 public:
  using Timestamp = std::chrono::microseconds;

  StrokePredictionSession() = default;
  StrokePredictionSession(const StrokePredictionSession&) = delete;
  StrokePredictionSession& operator=(const StrokePredictionSession&) = delete;
  ~StrokePredictionSession();

  void push(QPointF position, Timestamp timestamp, double pressure, double horizonMs, double viewScale);
  std::optional<QPointF> position(QPointF drawingPoint, double horizonMs, double viewScale) const;
  void reset();
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  void didChangeViewFocus(bool focused);

  // A repaint of the live stroke, after a reset the session made itself.
  std::function<void()> onReset;

 private:
  bool _sameScale(double scale) const;
  void _startObserving();
  void _stopObserving();
  void _resetFromOutside();

  bool _observing = false;
  QMetaObject::Connection _lifecycleConnection;
  QMetaObject::Connection _focusConnection;
  std::optional<Timestamp> _lastTimestamp;
  StrokeMotionPredictor _predictor;
  std::optional<QPointF> _lastPosition;
  std::optional<Timestamp> _startTimestamp;
  std::optional<double> _viewScale;
  std::optional<double> _horizonMs;
};
