/*
 * Feeds one pointer's samples to a motion predictor, with times counted in milliseconds from the
 * first, and turns the predicted point into a displacement added to the caller's drawing point.
 * The state holds for one view scale and one horizon: a sample with another of either starts over,
 * a query with another gets nothing. Samples with a positive horizon also start listening to the
 * application, whose loss of activity or focus clears everything and calls onReset.
 */
#include "utils/stroke_prediction_session.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

// The connected lambdas capture this and are tied to no receiver, so they have to be cut before
// the session dies.
StrokePredictionSession::~StrokePredictionSession() { _stopObserving(); }

void StrokePredictionSession::push(QPointF position, Timestamp timestamp, double pressure, double horizonMs,
                                   double viewScale) {
  if (!std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(pressure) ||
      !std::isfinite(viewScale) || viewScale <= 0 || !std::isfinite(horizonMs)) {
    return;
  }
  // Keeps the times given to the predictor strictly rising: after a sample at 1000 µs, one at 1500
  // or earlier is dropped, one at 1501 is taken.
  if (_lastTimestamp && timestamp - *_lastTimestamp <= Timestamp(500)) return;
  // Has to come before the lines below, since reset stops observing and empties the fields they
  // fill. The first sample passes through it too, as no scale is stored yet.
  if (!_sameScale(viewScale) || _horizonMs != horizonMs) reset();
  if (!_observing && horizonMs > 0) _startObserving();
  _lastTimestamp = timestamp;
  _viewScale = viewScale;
  _horizonMs = horizonMs;
  if (!_startTimestamp) _startTimestamp = timestamp;
  _lastPosition = position;
  const double timeMs = std::chrono::duration<double, std::milli>(timestamp - *_startTimestamp).count();
  _predictor.push({position, timeMs, pressure}, horizonMs);
}

std::optional<QPointF> StrokePredictionSession::position(QPointF drawingPoint, double horizonMs,
                                                         double viewScale) const {
  const auto& prediction = _predictor.prediction();
  if (!prediction || !_lastPosition || !_sameScale(viewScale) || _horizonMs != horizonMs) return std::nullopt;
  // The lead is in screen pixels: 12 pixels ahead at scale 2 move the drawing point by 6 units.
  return drawingPoint + (*prediction - *_lastPosition) / viewScale;
}

void StrokePredictionSession::reset() {
  _stopObserving();
  _predictor.reset();
  _lastTimestamp.reset();
  _lastPosition.reset();
  _startTimestamp.reset();
  _viewScale.reset();
  _horizonMs.reset();
}

void StrokePredictionSession::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) _resetFromOutside();
}

void StrokePredictionSession::didChangeViewFocus(bool focused) {
  if (!focused) _resetFromOutside();
}

bool StrokePredictionSession::_sameScale(double scale) const {
  if (!_viewScale || !std::isfinite(scale) || scale <= 0) return false;
  // The tolerance grows with scales above 1 and stays at 0.000001 below; the horizon, by contrast,
  // is compared exactly.
  return std::abs(scale - *_viewScale) <= 0.000001 * std::max(1.0, scale);
}

void StrokePredictionSession::_startObserving() {
  _observing = true;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  _lifecycleConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                          [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
  _focusConnection = QObject::connect(app, &QGuiApplication::focusWindowChanged,
                                      [this](QWindow* window) { didChangeViewFocus(window != nullptr); });
}

void StrokePredictionSession::_stopObserving() {
  QObject::disconnect(_lifecycleConnection);
  QObject::disconnect(_focusConnection);
  _observing = false;
}

void StrokePredictionSession::_resetFromOutside() {
  // Emptied before the callback, so a repaint started by onReset already gets no predicted point.
  reset();
  if (onReset) onReset();
}
