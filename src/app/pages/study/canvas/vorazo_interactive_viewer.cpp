/*
 * Turns pointer samples and wheel events into changes of one view matrix that maps scene to
 * viewport points. Supported pointers form a gesture that ends and starts anew whenever their
 * number changes; its start, update and end run through the _onScale methods, which choose between
 * pan and scale. An end can leave an animation that goes on setting the matrix until it finishes
 * or the next gesture start or end stops it. Wheel events bypass the recogniser and run a whole
 * interaction at once. Each change is built by _matrixScale or _matrixTranslate, so the zoom clamp
 * sits in one place.
 */
#include "pages/study/canvas/vorazo_interactive_viewer.h"

#include <QLineF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Below this speed (pixels per second) a fling stops dead.
constexpr double kMinFlingSpeed = 50;
constexpr double kMinScaleFlingSpeed = 0.1;
// The speed at which a friction simulation counts as resting.
constexpr double kEffectivelyMotionless = 10;

// Where a friction simulation that starts at position with velocity comes
// to rest, and where it is after t seconds.
double frictionPositionAt(double drag, double position, double velocity, double t) {
  return position + velocity * (std::pow(drag, t) - 1) / std::log(drag);
}

// The limit of frictionPositionAt for large t: with drag between 0 and 1, drag^t goes to 0. The
// logarithm is negative, so the rest lies ahead in the direction of the velocity.
double frictionRest(double drag, double position, double velocity) { return position - velocity / std::log(drag); }

// Nine decimals hide the rounding noise of mapping through an inverted matrix, so that equal
// points compare equal.
QPointF round9(QPointF point) {
  const auto round = [](double value) { return std::round(value * 1e9) / 1e9; };
  return {round(point.x()), round(point.y())};
}

}  // namespace

// Only a reference to the matrix is kept, so it must outlive this object. minScale must not exceed
// maxScale, as std::clamp requires.
VorazoInteractiveViewer::VorazoInteractiveViewer(tk::Rx<QTransform>& transformationController, double minScale,
                                                 double maxScale, std::set<PointerKind> supportedDevices,
                                                 double scaleFactor)
    : _transformer(transformationController),
      _minScale(minScale),
      _maxScale(maxScale),
      _supportedDevices(std::move(supportedDevices)),
      _scaleFactor(scaleFactor) {}

// The lengths of the matrix's two rows are the scales of the scene's axes, so a rotation in the
// matrix does not alter the result.
double VorazoInteractiveViewer::zoomOf(const QTransform& matrix) {
  return std::max(std::hypot(matrix.m11(), matrix.m12()), std::hypot(matrix.m21(), matrix.m22()));
}

// Clamps the resulting zoom, not the factor: at zoom 2 with a maximum of 4, factor 3 asks for 6,
// gets 4 and so scales by 2. The scale is multiplied on the left and thus acts in scene space
// before the matrix; callers must move the focal point back afterwards.
QTransform VorazoInteractiveViewer::_matrixScale(const QTransform& matrix, double factor) const {
  if (factor == 1) return matrix;
  const double current = zoomOf(matrix);
  double wanted = current * factor;
  // NaN fails both comparisons of std::clamp and would pass through into the matrix.
  wanted = std::isnan(wanted) ? _maxScale : std::clamp(wanted, _minScale, _maxScale);
  const double by = wanted / current;
  return QTransform::fromScale(by, by) * matrix;
}

QTransform VorazoInteractiveViewer::_matrixTranslate(const QTransform& matrix, QPointF sceneDelta) {
  if (sceneDelta.isNull()) return matrix;
  return QTransform::fromTranslate(sceneDelta.x(), sceneDelta.y()) * matrix;
}

// Depends on the matrix of this moment, so a point taken before a change must be mapped again
// after it.
QPointF VorazoInteractiveViewer::_toScene(QPointF viewportPoint) const {
  return _transformer.value().inverted().map(viewportPoint);
}

bool VorazoInteractiveViewer::_hasActiveStylusPointer() const {
  return std::any_of(_pointerKinds.begin(), _pointerKinds.end(), [](const auto& entry) {
    return entry.second == PointerKind::stylus || entry.second == PointerKind::invertedStylus;
  });
}

// With no pointer down all_of is true, which lets the wheel zoom without a touch.
bool VorazoInteractiveViewer::_gestureIsScaleAllowed() const {
  return scaleEnabled() && std::all_of(_pointerKinds.begin(), _pointerKinds.end(),
                                       [](const auto& entry) { return entry.second == PointerKind::touch; });
}

bool VorazoInteractiveViewer::_gestureIsSupported(std::optional<_GestureType> type) const {
  if (!type) return false;
  switch (*type) {
    case _GestureType::rotate:
      return false;
    case _GestureType::scale:
      return _gestureIsScaleAllowed();
    case _GestureType::pan:
      return panEnabled() && !_hasActiveStylusPointer();
  }
  return false;
}

// Pointers.

void VorazoInteractiveViewer::handlePointer(const DrawingPointerEvent& event) {
  using Phase = DrawingPointerEvent::Phase;
  const int id = event.pointerId;
  // Kinds are recorded for unsupported devices too, as a stylus must block panning even when it
  // takes no part in the gesture.
  if (event.phase == Phase::down) _pointerKinds[id] = event.kind;
  const bool supported = _supportedDevices.contains(event.kind);
  if (supported) {
    const std::size_t before = _gesturePointers.size();
    // A move counts only for a pointer already down, so hovering cannot start a gesture.
    if (event.phase == Phase::down || (event.phase == Phase::move && _gesturePointers.contains(id)))
      _gesturePointers[id] = event.position;
    if (event.phase == Phase::up || event.phase == Phase::cancel) _gesturePointers.erase(id);
    if (_gesturePointers.size() != before) {
      _restartRecogniser();
    } else if (event.phase == Phase::move && _gestureRunning && _gesturePointers.contains(id)) {
      const auto [focal, span] = _focalAndSpan();
      // A single pointer has span 0 and keeps scale 1. Two fingers going from 100 to 150 pixels
      // apart change the span from 50 to 75, a scale of 1.5.
      const double scale = _startSpan > 0 ? _startGestureScale * span / _startSpan : 1;
      // At least a millisecond, so that two samples in quick succession do not divide by zero.
      const double seconds = std::max(_sinceLastMove.nsecsElapsed() / 1e9, 1e-3);
      _velocity = (focal - _lastFocal) / seconds;
      _sinceLastMove.restart();
      _lastFocal = focal;
      _onScaleUpdate(focal, scale);
    }
  }
  // Erased last: the gesture's end above still checks the kinds, including that of the pointer
  // just lifted.
  if (event.phase == Phase::up || event.phase == Phase::cancel) _pointerKinds.erase(id);
}

// A pointer that comes or goes ends the running gesture and starts the next
// from where the remaining pointers are, so the matrix never jumps.
void VorazoInteractiveViewer::_restartRecogniser() {
  if (_gestureRunning) {
    const bool last = _gesturePointers.empty();
    _gestureRunning = false;
    // Only the last pointer to leave passes on its velocity; lifting one of two fingers must not
    // fling the canvas.
    _onScaleEnd(last ? _velocity : QPointF(), 0);
  }
  if (_gesturePointers.empty()) return;
  const auto [focal, span] = _focalAndSpan();
  _startSpan = span;
  _startGestureScale = 1;
  _lastFocal = focal;
  _velocity = {};
  _sinceLastMove.start();
  _gestureRunning = true;
  _onScaleStart(focal);
}

// The middle of the gesture's pointers and their mean distance from it.
std::pair<QPointF, double> VorazoInteractiveViewer::_focalAndSpan() const {
  // Needs at least one pointer, since both means divide by their number; the callers check this.
  QPointF focal;
  for (const auto& [pointer, position] : _gesturePointers) focal += position;
  focal /= double(_gesturePointers.size());
  double span = 0;
  for (const auto& [pointer, position] : _gesturePointers) span += QLineF(position, focal).length();
  return {focal, span / double(_gesturePointers.size())};
}

void VorazoInteractiveViewer::_stopAnimations() {
  for (QPointer<QVariantAnimation>* animation : {&_panAnimation, &_scaleAnimation}) {
    if (*animation) {
      (*animation)->stop();
      (*animation)->deleteLater();
    }
    *animation = nullptr;
  }
}

void VorazoInteractiveViewer::_onScaleStart(QPointF focal) {
  if (onInteractionStart) onInteractionStart({focal});
  _stopAnimations();
  // Cleared here and not at the end, because _onScaleEnd still needs the type to choose the
  // inertia.
  _gestureType.reset();
  _gestureStartScale = zoomOf(_transformer.value());
  _focalScenePoint = _toScene(focal);
}

void VorazoInteractiveViewer::_onScaleUpdate(QPointF focal, double scale) {
  const double z = zoomOf(_transformer.value());
  _scaleAnimationFocalPoint = focal;
  const QPointF f = _toScene(focal);
  if (!_gestureType || _gestureType == _GestureType::pan) {
    // A pan can turn into a scale in mid-gesture, but a scale stays one until the next start.
    // Where scaling is not allowed the gesture counts as a pan whatever the fingers do.
    const double s = _gestureIsScaleAllowed() ? scale : 1;
    _gestureType = std::abs(s - 1) > 0 ? _GestureType::scale : _GestureType::pan;
  }
  if (_gestureIsSupported(_gestureType) && _focalScenePoint && _gestureStartScale) {
    if (_gestureType == _GestureType::scale) {
      // scale is relative to the gesture's start, so the current zoom is divided out: start zoom
      // 2, scale 1.5 and current zoom 2.5 give factor 1.2 and zoom 3.
      _transformer.set(_matrixScale(_transformer.value(), *_gestureStartScale * scale / z));
      const QPointF now = _toScene(focal);
      // Scaling moved the scene under the fingers; this brings the point first grabbed back under
      // the focal point, which also pans when the fingers travel.
      _transformer.set(_matrixTranslate(_transformer.value(), now - *_focalScenePoint));
      const QPointF after = _toScene(focal);
      if (round9(after) != round9(*_focalScenePoint)) _focalScenePoint = after;
    } else if (scale == 1) {
      _transformer.set(_matrixTranslate(_transformer.value(), f - *_focalScenePoint));
      // Read again from the new matrix, so the next delta starts from what is now under the
      // pointer.
      _focalScenePoint = _toScene(focal);
    }
  }
  if (onInteractionUpdate) onInteractionUpdate({focal, scale});
}

void VorazoInteractiveViewer::_onScaleEnd(QPointF velocity, double scaleVelocity) {
  if (onInteractionEnd) onInteractionEnd({velocity, scaleVelocity});
  _gestureStartScale.reset();
  _focalScenePoint.reset();
  _stopAnimations();
  if (!_gestureIsSupported(_gestureType)) return;
  if (_gestureType == _GestureType::pan) {
    _startPanInertia(velocity);
  } else if (_gestureType == _GestureType::scale) {
    _startScaleInertia(scaleVelocity);
  }
}

void VorazoInteractiveViewer::_startPanInertia(QPointF velocity) {
  const double speed = std::hypot(velocity.x(), velocity.y());
  // The threshold also keeps the duration below positive, as it lies above the resting speed of
  // 10.
  if (speed < kMinFlingSpeed) return;
  const double drag = interactionEndFrictionCoefficient;
  const QPointF start(_transformer.value().dx(), _transformer.value().dy());
  const QPointF end(frictionRest(drag, start.x(), velocity.x()), frictionRest(drag, start.y(), velocity.y()));
  // At 1000 pixels per second the canvas travels about 89 pixels in roughly 0.29 seconds.
  const double seconds = std::log(kEffectivelyMotionless / speed) / std::log(drag / 100);
  _panAnimation = _decelerate(start, end, seconds, [this](const QVariant& value) {
    const QPointF translation(_transformer.value().dx(), _transformer.value().dy());
    // The viewport point at the matrix's translation is the scene's origin, so this scene delta
    // makes the translation equal to the animated value.
    _transformer.set(_matrixTranslate(_transformer.value(), _toScene(value.toPointF()) - _toScene(translation)));
  });
}

void VorazoInteractiveViewer::_startScaleInertia(double scaleVelocity) {
  if (std::abs(scaleVelocity) < kMinScaleFlingSpeed) return;
  const double z = zoomOf(_transformer.value());
  const double drag = _scaleFactor * interactionEndFrictionCoefficient;
  const double seconds = std::log(kMinScaleFlingSpeed / std::abs(scaleVelocity)) / std::log(interactionEndFrictionCoefficient / 100);
  const double end = frictionPositionAt(drag, z, scaleVelocity / 10, seconds);
  _scaleAnimation = _decelerate(z, end, seconds, [this](const QVariant& value) {
    const QPointF focal = _scaleAnimationFocalPoint;
    const QPointF scene = _toScene(focal);
    // The animated value is an absolute zoom; dividing by the current one gives the factor.
    _transformer.set(_matrixScale(_transformer.value(), value.toDouble() / zoomOf(_transformer.value())));
    _keepSceneUnder(focal, scene);
  });
}

QVariantAnimation* VorazoInteractiveViewer::_decelerate(const QVariant& from, const QVariant& to, double seconds,
                                                        std::function<void(const QVariant&)> onValue) {
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(from);
  animation->setEndValue(to);
  // Rounded to whole milliseconds, but at least one.
  animation->setDuration(std::max(1, int(std::lround(seconds * 1000))));
  animation->setEasingCurve(QEasingCurve::OutQuad);
  connect(animation, &QVariantAnimation::valueChanged, this, std::move(onValue));
  // Once deleted, the animation reads as null in the QPointer that holds it, and isAnimating turns
  // false.
  connect(animation, &QVariantAnimation::finished, animation, &QObject::deleteLater);
  animation->start();
  return animation;
}

void VorazoInteractiveViewer::_keepSceneUnder(QPointF viewportPoint, QPointF scenePoint) {
  _transformer.set(_matrixTranslate(_transformer.value(), _toScene(viewportPoint) - scenePoint));
}

// Wheel and trackpad signals.

bool VorazoInteractiveViewer::handleWheel(const QWheelEvent& event) {
  const QPointF local = event.position();
  // Events with a scroll phase pan as trackpad scrolling; those without one zoom as a mouse wheel.
  // Lacking pixel deltas, a trackpad's angle is converted at the wheel's rate.
  if (event.phase() != Qt::NoScrollPhase) {
    const QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) / 120 * wheelNotchPixels
                                                      : QPointF(event.pixelDelta());
    if (onInteractionStart) onInteractionStart({local});
    if (_gestureIsSupported(_GestureType::pan))
      _transformer.set(_matrixTranslate(_transformer.value(), _toScene(local + delta) - _toScene(local)));
    if (onInteractionUpdate) onInteractionUpdate({local + delta, 1});
    if (onInteractionEnd) onInteractionEnd({});
    return true;
  }
  if (event.angleDelta().y() == 0) return false;
  // The scroll delta in pixels, positive when the wheel turns towards the
  // user (Qt counts the other way).
  const double dy = -event.angleDelta().y() / 120.0 * wheelNotchPixels;
  // The exponential makes opposite steps cancel unless the clamp cuts in: with the default factor
  // of 200 a notch away from the user gives exp(0.5), about 1.65, and one back about 0.61.
  const double change = std::exp(-dy / _scaleFactor);
  if (onInteractionStart) onInteractionStart({local});
  if (_gestureIsSupported(_GestureType::scale)) {
    const QPointF scene = _toScene(local);
    _transformer.set(_matrixScale(_transformer.value(), change));
    _keepSceneUnder(local, scene);
  }
  // The callbacks run and the event counts as taken even when the zoom was not allowed.
  if (onInteractionUpdate) onInteractionUpdate({local, change});
  if (onInteractionEnd) onInteractionEnd({});
  return true;
}
