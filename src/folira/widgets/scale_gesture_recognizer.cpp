/*
 * Keeps the pointers that are down in one map and derives focal point, span and scale from it anew
 * at each event. Until movement passes the slop, movePointer only compares with the baseline set
 * by restartBaseline; from then on it reports and samples each move. velocityAt reads those
 * samples when the last pointer leaves. The callbacks run synchronously and must be set, because
 * calling an empty std::function throws.
 */
#include "folira/widgets/scale_gesture_recognizer.h"

#include <QLineF>

#include <cmath>

namespace {

constexpr qint64 velocityWindowMs = 100;
// A pointer held still this long before release flings nothing.
constexpr qint64 stillBeforeReleaseMs = 40;

}  // namespace

QPointF ScaleGestureRecognizer::localFocal() const {
  QPointF sum;
  for (const auto& [id, pointer] : _pointers) sum += pointer.local;
  return _pointers.empty() ? sum : sum / double(_pointers.size());
}

QPointF ScaleGestureRecognizer::globalFocal() const {
  QPointF sum;
  for (const auto& [id, pointer] : _pointers) sum += pointer.global;
  return _pointers.empty() ? sum : sum / double(_pointers.size());
}

double ScaleGestureRecognizer::span(QPointF focal) const {
  double sum = 0;
  for (const auto& [id, pointer] : _pointers) sum += QLineF(focal, pointer.local).length();
  return _pointers.empty() ? 0 : sum / double(_pointers.size());
}

// A single pointer has no span to compare, so its scale stays 1. Two pointers first 100 pixels
// apart have a span of 50; at 150 apart it is 75, which gives 1.5.
double ScaleGestureRecognizer::currentScale() const {
  if (_pointers.size() < 2 || _initialSpan <= 0) return 1;
  return span(localFocal()) / _initialSpan;
}

void ScaleGestureRecognizer::restartBaseline(qint64 timeMs) {
  _initialFocal = localFocal();
  _initialSpan = span(_initialFocal);
  _samples.clear();
  _samples.push_back({timeMs, _initialFocal, 1});
}

void ScaleGestureRecognizer::addPointer(int id, QPointF local, QPointF global, qint64 timeMs, double slop) {
  if (_accepted) end(false, timeMs);
  _slop = slop;
  _pointers[id] = {local, global};
  restartBaseline(timeMs);
  if (_accepted) _callbacks.onStart(globalFocal(), localFocal());
}

void ScaleGestureRecognizer::movePointer(int id, QPointF local, QPointF global, qint64 timeMs) {
  const auto pointer = _pointers.find(id);
  if (pointer == _pointers.end()) return;
  pointer->second = {local, global};
  const QPointF focal = localFocal();
  const double scale = currentScale();
  if (!_accepted) {
    const bool panned = QLineF(_initialFocal, focal).length() > _slop;
    // The span is a mean distance from the centroid, so with a slop of 18 two pointers must come
    // more than 36 pixels closer or farther apart.
    const bool scaled = _pointers.size() > 1 && std::abs(span(focal) - _initialSpan) > _slop;
    if (!panned && !scaled) return;
    _accepted = true;
    _callbacks.onStart(globalFocal(), focal);
  }
  // At least two samples stay, however old, since a velocity needs a pair.
  _samples.push_back({timeMs, focal, scale});
  while (_samples.size() > 2 && _samples.front().timeMs < timeMs - velocityWindowMs) _samples.pop_front();
  _callbacks.onUpdate({globalFocal(), focal, scale});
}

void ScaleGestureRecognizer::removePointer(int id, qint64 timeMs) {
  if (_pointers.erase(id) == 0) return;
  if (!_accepted) {
    restartBaseline(timeMs);
    return;
  }
  const bool last = _pointers.empty();
  // Runs before restartBaseline, which clears the samples that the velocity is read from.
  end(last, timeMs);
  if (last) return;
  restartBaseline(timeMs);
  _accepted = true;
  _callbacks.onStart(globalFocal(), localFocal());
}

void ScaleGestureRecognizer::cancel() {
  _pointers.clear();
  if (_accepted) end(false, 0);
}

void ScaleGestureRecognizer::end(bool withVelocity, qint64 timeMs) {
  _accepted = false;
  double scaleVelocity = 0;
  const QPointF velocity = withVelocity ? velocityAt(timeMs, scaleVelocity) : QPointF();
  _callbacks.onEnd(velocity, scaleVelocity);
}

QPointF ScaleGestureRecognizer::velocityAt(qint64 timeMs, double& scaleVelocity) const {
  scaleVelocity = 0;
  // A move of 100 pixels within 50 ms gives 2000 pixels per second, but zero when the release
  // comes 45 ms after the last sample.
  if (_samples.size() < 2 || timeMs - _samples.back().timeMs > stillBeforeReleaseMs) return {};
  const Sample& first = _samples.front();
  const Sample& last = _samples.back();
  const double seconds = double(last.timeMs - first.timeMs) / 1000;
  if (seconds <= 0) return {};
  scaleVelocity = (last.scale - first.scale) / seconds;
  return (last.focal - first.focal) / seconds;
}
