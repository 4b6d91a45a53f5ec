/*
 * Turns touch, mouse, pen, wheel and trackpad input into changes of a pan and zoom matrix held by
 * the transformation controller. Touch, mouse and pen points go to the gesture recognizer, whose
 * start, update and end callbacks move the matrix, while trackpad scrolls and native pinches are
 * handled as a whole interaction in one call. Zooming goes through _matrixScale, which limits the
 * scale, and is followed by _matrixTranslate, which puts the focal point back and keeps the
 * viewport inside the boundary. When a recognized gesture ends fast enough, one of two animations
 * carries on the pan or the zoom through the same two functions.
 */
#include "folira/widgets/interactive_viewer.h"

#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_viewer_guard.h"
#include "folira/widgets/pdf_viewer_transformation_controller.h"

#include <QEasingCurve>
#include <QLineF>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(viewportLog, "folira.viewer.viewport")

constexpr double minFlingSpeed = 50;
// Serves twice: slower zooms get no inertia, and the inertia's duration is reckoned as the time to
// slow down to this speed.
constexpr double minScaleFlingSpeed = 0.1;
constexpr double scaleFactor = 200;
// Pixels a precise pointer (mouse) and a finger or pen move before a drag.
constexpr double precisePointerSlop = 2;
constexpr double touchSlop = 18;
// One wheel notch (120 angle units) scrolls 100 logical pixels.
constexpr double pixelsPerAngleUnit = 100.0 / 120.0;

// Nine decimals, so that the floating point residue of inverting a matrix does not count as a real
// distance.
double roundToNano(double value) { return std::round(value * 1e9) / 1e9; }

QPointF roundToNano(QPointF point) { return {roundToNano(point.x()), roundToNano(point.y())}; }

// The larger scale of the matrix's x and y axes in the plane.
double getMatrixScaleOnPlane(const QTransform& matrix) {
  return std::max(std::hypot(matrix.m11(), matrix.m12()), std::hypot(matrix.m21(), matrix.m22()));
}

// Position at infinity of a friction simulation x(t) = x0 + v (c^t - 1) / ln c.
double frictionFinalX(double x0, double velocity, double coefficient) {
  // The limit for a coefficient between 0 and 1, where c^t goes to 0. The logarithm is then
  // negative, so the result lies in the direction of the velocity: from 0 at 1000 with coefficient
  // 0.01 it is about 217.
  return x0 - velocity / std::log(coefficient);
}

// At 0 seconds the power is 1 and the result is x0; with a coefficient below 1 it nears
// frictionFinalX as time goes on.
double frictionX(double x0, double velocity, double coefficient, double seconds) {
  return x0 + velocity * (std::pow(coefficient, seconds) - 1) / std::log(coefficient);
}

// Seconds until a friction simulation slows to the given speed.
double frictionSecondsUntil(double threshold, double speed, double coefficient) {
  // Both logarithms are negative while speed is above the threshold, so the time is positive. The
  // 0.01 shortens the run: from 1000 to 10 with coefficient 0.01 gives ln 0.01 / ln 0.0001, half a
  // second.
  return std::log(threshold / speed) / std::log(coefficient * 0.01);
}

// The nearest point of the rectangle: the viewport is never rotated, so the
// viewport's corners and the boundary stay axis-aligned.
QPointF nearestPointInside(QPointF point, const QRectF& boundary) {
  return {std::clamp(point.x(), boundary.left(), boundary.right()),
          std::clamp(point.y(), boundary.top(), boundary.bottom())};
}

// The largest x and y by which a corner of the viewport lies outside the
// boundary (inside point minus corner).
QPointF exceedsBy(const QRectF& boundary, const QTransform& matrix, QSizeF viewportSize) {
  const QTransform inverse = matrix.inverted();
  const QPointF corners[] = {{0, 0}, {viewportSize.width(), 0}, {viewportSize.width(), viewportSize.height()},
                             {0, viewportSize.height()}};
  QPointF largest;
  for (const QPointF& corner : corners) {
    const QPointF point = inverse.map(corner);
    // In scene units: a corner at x = -10 with the boundary starting at 0 gives +10. If the
    // viewport is wider than the boundary, corners stick out on both sides and the larger distance
    // wins.
    const QPointF excess = nearestPointInside(point, boundary) - point;
    if (std::abs(excess.x()) > std::abs(largest.x())) largest.setX(excess.x());
    if (std::abs(excess.y()) > std::abs(largest.y())) largest.setY(excess.y());
  }
  return roundToNano(largest);
}

// Replaces the translation outright, in viewport pixels, unlike QTransform::translate, which adds
// a shift in scene units.
QTransform withTranslation(const QTransform& matrix, QPointF translation) {
  return QTransform(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), translation.x(), translation.y());
}


// The scroll delta of a wheel event, positive towards the document's end.
QPointF scrollDeltaOf(const QWheelEvent& event) {
  // Qt's deltas are positive when scrolling back towards the start, hence the minus. Pixel deltas
  // win where the device reports them; otherwise an angle of -120 becomes +100 pixels.
  if (!event.pixelDelta().isNull()) return -QPointF(event.pixelDelta());
  return -QPointF(event.angleDelta()) * pixelsPerAngleUnit;
}

}  // namespace

// A missing or unlisted device is unknown, which is not touch, so such a pointer held down blocks
// scaling in _scaleGestureIsAllowed.
PdfPointerDeviceKind kindOfDevice(const QPointingDevice* device) {
  if (!device) return PdfPointerDeviceKind::unknown;
  switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
      return PdfPointerDeviceKind::touch;
    case QInputDevice::DeviceType::TouchPad:
      return PdfPointerDeviceKind::trackpad;
    case QInputDevice::DeviceType::Mouse:
      return PdfPointerDeviceKind::mouse;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
      return device->pointerType() == QPointingDevice::PointerType::Eraser ? PdfPointerDeviceKind::invertedStylus
                                                                             : PdfPointerDeviceKind::stylus;
    default:
      return PdfPointerDeviceKind::unknown;
  }
}

InteractiveViewer::InteractiveViewer(PdfViewerTransformationController& controller, QWidget* parent)
    : QWidget(parent),
      _transformationController(controller),
      _recognizer({
          .onStart = [this](QPointF focal, QPointF local) { _onScaleStart(focal, local); },
          .onUpdate = [this](const ScaleGestureRecognizer::Update& update) { _onScaleUpdate(update); },
          .onEnd = [this](QPointF velocity, double scaleVelocity) { _onScaleEnd(velocity, scaleVelocity); },
      }) {
  // Without this attribute Qt does not deliver touch events to the widget.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  // Friction sets only the end value and duration of the inertia; the path between them follows
  // this easing curve.
  const QEasingCurve decelerate(QEasingCurve::OutQuad);
  _animation.setEasingCurve(decelerate);
  _scaleAnimation.setEasingCurve(decelerate);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    guarded("pan inertia", [&] { onAnimate(value.toPointF()); });
  });
  connect(&_scaleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    guarded("zoom inertia", [&] { onScaleAnimate(value.toDouble()); });
  });
}

InteractiveViewer::~InteractiveViewer() { stopInertia(); }

// The present matrix is left as it is: new scale limits and margins take hold at the next zoom or
// move.
void InteractiveViewer::setSettings(InteractiveViewerSettings settings) { _settings = std::move(settings); }

// The matrix lives in the controller alone. Steps that change it twice read it again in between,
// so the second builds on what the controller then holds.
QTransform InteractiveViewer::current() const { return _transformationController.value(); }

void InteractiveViewer::setMatrix(const QTransform& matrix) { _transformationController.setValue(matrix); }

// Depends on the matrix at the time of the call, so a point taken before a change and one taken
// after it differ by what the change moved.
QPointF InteractiveViewer::toScene(QPointF viewportPoint) const { return current().inverted().map(viewportPoint); }

// In scene coordinates: a child of 100 by 200 with margins of 10 reaches from -10, -10 to 110,
// 210.
QRectF InteractiveViewer::boundaryRect() const {
  const QMarginsF& margin = _settings.boundaryMargin;
  return QRectF(QPointF(), _settings.childSize).adjusted(-margin.left(), -margin.top(), margin.right(), margin.bottom());
}

void InteractiveViewer::_handlePointerDown(int pointerId, PdfPointerDeviceKind kind) { _activePointers[pointerId] = kind; }

void InteractiveViewer::_handlePointerFinished(int pointerId) { _activePointers.erase(pointerId); }

// The gate sees the distinct kinds and the number of pointers, so two fingers give one kind and a
// count of 2. A trackpad scroll adds no pointer, so with nothing held down the gate gets an empty
// set and 0.
bool InteractiveViewer::_panGestureIsAllowed() const {
  if (!_settings.panEnabled) return false;
  if (!_settings.panGestureGate) return true;
  std::set<PdfPointerDeviceKind> kinds;
  for (const auto& [id, kind] : _activePointers) kinds.insert(kind);
  return (*_settings.panGestureGate)(kinds, static_cast<int>(_activePointers.size()));
}

bool InteractiveViewer::_scaleGestureIsAllowed() const {
  if (!_settings.scaleEnabled) return false;
  // True with no pointers at all, which lets a native trackpad pinch through; a mouse button or
  // pen held down stops scaling.
  return std::all_of(_activePointers.begin(), _activePointers.end(),
                     [](const auto& entry) { return entry.second == PdfPointerDeviceKind::touch; });
}

std::optional<InteractiveViewer::GestureType> InteractiveViewer::getGestureType(double scale) const {
  if (_scaleGestureIsAllowed() && std::abs(scale - 1) > 0) return GestureType::scale;
  return GestureType::pan;
}

// An unset type counts as a pan.
bool InteractiveViewer::gestureIsSupported(std::optional<GestureType> type) const {
  return type == GestureType::scale ? _scaleGestureIsAllowed() : _panGestureIsAllowed();
}

// Limits the resulting zoom, not the factor: at zoom 2 with a maximum of 4, a factor of 3 wants 6
// and scales by 2. The scaling is about the scene's origin, so callers must translate afterwards
// to hold a focal point. A factor that is 1, zero, negative, infinite or NaN changes nothing.
QTransform InteractiveViewer::_matrixScale(const QTransform& matrix, double factor) const {
  if (factor == 1 || !(factor > 0) || std::isinf(factor)) return matrix;
  const double zoom = getMatrixScaleOnPlane(current());
  const double wanted = zoom * factor;
  const double target = std::isnan(wanted) ? _settings.maxScale : std::clamp(wanted, _settings.minScale, _settings.maxScale);
  QTransform scaled = matrix;
  scaled.scale(target / zoom, target / zoom);
  return scaled;
}

// The delta is in scene units, so at zoom 2 a delta of 10 moves the content by 20 pixels.
QTransform InteractiveViewer::_matrixTranslate(const QTransform& matrix, QPointF delta) const {
  if (delta.isNull()) return matrix;
  QTransform next = matrix;
  next.translate(delta.x(), delta.y());
  const QMarginsF& margin = _settings.boundaryMargin;
  // One infinite margin switches off the boundary on all sides.
  if (std::isinf(margin.left()) || std::isinf(margin.top()) || std::isinf(margin.right()) ||
      std::isinf(margin.bottom()))
    return next;
  const QRectF boundary = boundaryRect();
  const QSizeF viewport = size();
  const QPointF excess = exceedsBy(boundary, next, viewport);
  if (excess.isNull()) return next;
  const double zoom = getMatrixScaleOnPlane(matrix);
  // The excess is in scene units and the translation in pixels: at zoom 2, a corner 10 units left
  // of the boundary takes 20 off the translation.
  const QPointF corrected = PdfMatrix4Ext::zoomedTranslation(next) - excess * zoom;
  const QTransform correctedMatrix = withTranslation(matrix, corrected);
  const QPointF remaining = exceedsBy(boundary, correctedMatrix, viewport);
  if (remaining.isNull()) return correctedMatrix;
  // What still sticks out after the correction belongs to an axis on which the viewport is larger
  // than the boundary. If that holds for both axes the move is refused; if for one, its
  // translation becomes 0 and the other axis keeps its corrected value.
  if (remaining.x() != 0 && remaining.y() != 0) return matrix;
  return withTranslation(matrix, QPointF(remaining.x() == 0 ? corrected.x() : 0, remaining.y() == 0 ? corrected.y() : 0));
}

void InteractiveViewer::stopInertia() {
  _animation.stop();
  _scaleAnimation.stop();
}

bool InteractiveViewer::isCoasting() const {
  return _animation.state() == QAbstractAnimation::Running || _scaleAnimation.state() == QAbstractAnimation::Running;
}

// _gestureType outlives the gesture until the next start, so it counts only while _scaleStart is
// set.
bool InteractiveViewer::isScaling() const {
  return (_scaleStart && _gestureType == GestureType::scale) || _scaleAnimation.state() == QAbstractAnimation::Running;
}

bool InteractiveViewer::isGesturing() const { return _scaleStart.has_value() || isCoasting(); }

void InteractiveViewer::_onScaleStart(QPointF focalPoint, QPointF localFocalPoint) {
  // Called before the inertia stops, so isCoasting() can still be true inside the callback.
  if (_settings.onInteractionStart) _settings.onInteractionStart({focalPoint, localFocalPoint});
  stopInertia();
  _gestureType.reset();
  _scaleStart = getMatrixScaleOnPlane(current());
  // The scene point under the pointers, which later updates try to keep there.
  _referenceFocalPoint = toScene(localFocalPoint);
}

void InteractiveViewer::_onScaleUpdate(const ScaleGestureRecognizer::Update& update) {
  // Stored ahead of the early return, because zoom inertia holds this last focal point in place.
  _scaleAnimationFocalPoint = update.localFocalPoint;
  if (!_referenceFocalPoint || !_scaleStart) return;
  // A pan may turn into a scale, for instance when a second finger lands, but a scale stays one
  // until the next start.
  if (!_gestureType || _gestureType == GestureType::pan) _gestureType = getGestureType(update.scale);
  if (gestureIsSupported(_gestureType)) {
    if (_gestureType == GestureType::scale) {
      const double zoom = getMatrixScaleOnPlane(current());
      // The update's scale counts from the start of the gesture, so the wanted zoom is absolute:
      // started at 2 with scale 1.5 it is 3, and from a present zoom of 2.5 the step is 1.2.
      const double desired = *_scaleStart * update.scale;
      if (desired > 0 && std::isfinite(desired)) setMatrix(_matrixScale(current(), desired / zoom));
      setMatrix(_matrixTranslate(current(), toScene(update.localFocalPoint) - *_referenceFocalPoint));
      const QPointF focalInScene = toScene(update.localFocalPoint);
      // If the boundary cut the move short, the point now under the fingers becomes the reference,
      // so that turning back moves the page at once. Rounding keeps tiny residues from shifting
      // the reference.
      if (roundToNano(focalInScene) != roundToNano(*_referenceFocalPoint)) _referenceFocalPoint = focalInScene;
    } else if (update.scale == 1) {
      // A pan whose scale is not 1 comes from fingers spreading while scaling is not allowed, and
      // leaves the matrix alone.
      setMatrix(_matrixTranslate(current(), toScene(update.localFocalPoint) - *_referenceFocalPoint));
      _referenceFocalPoint = toScene(update.localFocalPoint);
    }
  }
  // Reported even when the gesture was not allowed and nothing moved.
  if (_settings.onInteractionUpdate)
    _settings.onInteractionUpdate({update.focalPoint, update.localFocalPoint, update.scale, 0});
}

void InteractiveViewer::_onScaleEnd(QPointF velocity, double scaleVelocity) {
  // Called while _scaleStart is still set, so isGesturing() is true inside the callback.
  if (_settings.onInteractionEnd) _settings.onInteractionEnd({velocity, scaleVelocity});
  _scaleStart.reset();
  _referenceFocalPoint.reset();
  stopInertia();
  // The settings may disallow the gesture by now, and then nothing coasts. A gesture that ended
  // without an update has no type and is treated as a pan.
  if (!gestureIsSupported(_gestureType)) return;
  if (_gestureType == GestureType::scale)
    startScaleInertia(scaleVelocity);
  else
    startPanInertia(velocity);
}

void InteractiveViewer::startPanInertia(QPointF velocity) {
  const double speed = QLineF(QPointF(), velocity).length();
  // Also keeps the speed above the 10 at which the inertia is taken to end, so the duration below
  // stays positive.
  if (speed < minFlingSpeed) return;
  const double friction = _settings.interactionEndFrictionCoefficient;
  const QPointF from = PdfMatrix4Ext::zoomedTranslation(current());
  const QPointF to(frictionFinalX(from.x(), velocity.x(), friction), frictionFinalX(from.y(), velocity.y(), friction));
  _animation.setStartValue(from);
  _animation.setEndValue(to);
  _animation.setDuration(static_cast<int>(std::lround(1000 * frictionSecondsUntil(10, speed, friction))));
  _animation.start();
}

void InteractiveViewer::startScaleInertia(double scaleVelocity) {
  if (std::abs(scaleVelocity) < minScaleFlingSpeed) return;
  const double friction = _settings.interactionEndFrictionCoefficient;
  const double seconds = frictionSecondsUntil(minScaleFlingSpeed, std::abs(scaleVelocity), friction);
  const double zoom = getMatrixScaleOnPlane(current());
  _scaleAnimation.setStartValue(zoom);
  // The velocity keeps its sign here, so a pinch inwards goes on shrinking, while the duration
  // used its absolute value. The end value may lie beyond the scale limits; _matrixScale holds the
  // zoom back on the way.
  _scaleAnimation.setEndValue(frictionX(zoom, scaleVelocity / 10, friction * scaleFactor, seconds));
  _scaleAnimation.setDuration(static_cast<int>(std::lround(1000 * seconds)));
  _scaleAnimation.start();
}

// Both points are mapped through the same inverse, so their difference is the remaining pixels
// divided by the zoom, the scene delta _matrixTranslate expects. At the boundary the page stops
// while the animation runs out.
void InteractiveViewer::onAnimate(QPointF translation) {
  const QPointF now = PdfMatrix4Ext::zoomedTranslation(current());
  setMatrix(_matrixTranslate(current(), toScene(translation) - toScene(now)));
}

// The animation gives an absolute zoom, hence the division by the present one. The translation
// then brings the scene point seen before back under the focal point.
void InteractiveViewer::onScaleAnimate(double zoom) {
  const QPointF before = toScene(_scaleAnimationFocalPoint);
  setMatrix(_matrixScale(current(), zoom / getMatrixScaleOnPlane(current())));
  setMatrix(_matrixTranslate(current(), toScene(_scaleAnimationFocalPoint) - before));
}

void InteractiveViewer::_receivedScroll(const PdfViewerScrollSignal& signal, bool fromTrackpad) {
  // A wheel that is not a trackpad is left to the host's callback, without touching the matrix or
  // reporting an interaction.
  if (!fromTrackpad) {
    if (_settings.onWheelEvent) _settings.onWheelEvent(signal);
    return;
  }
  if (_settings.onInteractionStart) _settings.onInteractionStart({signal.position, signal.localPosition});
  const QPointF delta = signal.scrollDelta;
  const bool allowed = _panGestureIsAllowed();
  // Scrolling towards the end moves the content the other way: at zoom 2 a delta of 40 pixels down
  // shifts it by -20 scene units.
  if (allowed)
    setMatrix(_matrixTranslate(current(), toScene(signal.localPosition - delta) - toScene(signal.localPosition)));
  if (_settings.onInteractionUpdate)
    _settings.onInteractionUpdate({signal.position - delta, signal.localPosition - delta, 1, 0});
  if (_settings.onInteractionEnd) _settings.onInteractionEnd({});
}

// The scale here is a step on the present zoom, not a total since the gesture began as in
// _onScaleUpdate.
void InteractiveViewer::_receivedScale(QPointF position, QPointF localPosition, double scale) {
  if (_settings.onInteractionStart) _settings.onInteractionStart({position, localPosition});
  if (_scaleGestureIsAllowed()) {
    const QPointF before = toScene(localPosition);
    setMatrix(_matrixScale(current(), scale));
    setMatrix(_matrixTranslate(current(), toScene(localPosition) - before));
  }
  if (_settings.onInteractionUpdate) _settings.onInteractionUpdate({position, localPosition, scale, 0});
  if (_settings.onInteractionEnd) _settings.onInteractionEnd({});
}

void InteractiveViewer::guarded(const char* what, const std::function<void()>& work) {
  runGuardedInViewer(viewportLog, what, work);
}

bool InteractiveViewer::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      guarded("touch", [&] { handleTouch(static_cast<QTouchEvent&>(*event)); });
      // An unaccepted TouchBegin would make Qt withhold the rest of the touch sequence.
      event->accept();
      return true;
    case QEvent::NativeGesture:
      guarded("native gesture", [&] { handleNativeGesture(static_cast<QNativeGestureEvent&>(*event)); });
      event->accept();
      return true;
    default:
      return QWidget::event(event);
  }
}

void InteractiveViewer::handleTouch(QTouchEvent& event) {
  const PdfPointerDeviceKind kind = kindOfDevice(event.pointingDevice());
  const qint64 time = static_cast<qint64>(event.timestamp());
  // The recognizer is cancelled rather than told of each release, and the return keeps the points
  // from being handled again below.
  if (event.type() == QEvent::TouchCancel) {
    for (const QEventPoint& point : event.points()) _handlePointerFinished(point.id());
    _recognizer.cancel();
    return;
  }
  for (const QEventPoint& point : event.points()) {
    switch (point.state()) {
      case QEventPoint::Pressed:
        // Registered before the recognizer hears of it, so that the pan gate counts this finger if
        // a gesture starts.
        _handlePointerDown(point.id(), kind);
        _recognizer.addPointer(point.id(), point.position(), point.globalPosition(), time, touchSlop);
        break;
      case QEventPoint::Updated:
        _recognizer.movePointer(point.id(), point.position(), point.globalPosition(), time);
        break;
      case QEventPoint::Released:
        // The recognizer goes first: if this ends the gesture, _onScaleEnd asks whether it is
        // allowed while the finger still counts. The mouse and pen releases keep the same order.
        _recognizer.removePointer(point.id(), time);
        _handlePointerFinished(point.id());
        break;
      default:
        break;
    }
  }
}

void InteractiveViewer::handleNativeGesture(QNativeGestureEvent& event) {
  if (event.gestureType() != Qt::ZoomNativeGesture) return;
  // The event carries a relative change, so 0.05 becomes a factor of 1.05.
  _receivedScale(event.globalPosition(), event.position(), 1 + event.value());
}

void InteractiveViewer::mousePressEvent(QMouseEvent* event) {
  const PdfPointerDeviceKind kind = kindOfDevice(event->pointingDevice());
  // Touch points reach the viewport as touch events; their mouse copies
  // would count each finger twice.
  if (kind == PdfPointerDeviceKind::touch || event->button() != Qt::LeftButton) return;
  guarded("mouse press", [&] {
    _handlePointerDown(mousePointerId, kind);
    _recognizer.addPointer(mousePointerId, event->position(), event->globalPosition(),
                           static_cast<qint64>(event->timestamp()), precisePointerSlop);
  });
}

void InteractiveViewer::mouseMoveEvent(QMouseEvent* event) {
  // Drops moves whose press was not taken, such as those of another button or of a touch.
  if (!_recognizer.tracks(mousePointerId)) return;
  guarded("mouse move", [&] {
    _recognizer.movePointer(mousePointerId, event->position(), event->globalPosition(),
                            static_cast<qint64>(event->timestamp()));
  });
}

void InteractiveViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_recognizer.tracks(mousePointerId)) return;
  guarded("mouse release", [&] {
    _recognizer.removePointer(mousePointerId, static_cast<qint64>(event->timestamp()));
    _handlePointerFinished(mousePointerId);
  });
}

void InteractiveViewer::tabletEvent(QTabletEvent* event) {
  // Qt turns an unaccepted pen event into a mouse event, which would count the pen a second time
  // under mousePointerId.
  event->accept();
  const qint64 time = static_cast<qint64>(event->timestamp());
  guarded("pen", [&] {
    switch (event->type()) {
      case QEvent::TabletPress:
        _handlePointerDown(penPointerId, kindOfDevice(event->pointingDevice()));
        _recognizer.addPointer(penPointerId, event->position(), event->globalPosition(), time, touchSlop);
        break;
      case QEvent::TabletMove:
        _recognizer.movePointer(penPointerId, event->position(), event->globalPosition(), time);
        break;
      case QEvent::TabletRelease:
        _recognizer.removePointer(penPointerId, time);
        _handlePointerFinished(penPointerId);
        break;
      default:
        break;
    }
  });
}

void InteractiveViewer::wheelEvent(QWheelEvent* event) {
  // Accepted whatever the outcome, so that the scroll does not pass on to a parent widget.
  event->accept();
  const bool fromTrackpad = kindOfDevice(event->pointingDevice()) == PdfPointerDeviceKind::trackpad;
  const PdfViewerScrollSignal signal{event->globalPosition(), event->position(), scrollDeltaOf(*event),
                                     event->modifiers()};
  guarded("scroll", [&] { _receivedScroll(signal, fromTrackpad); });
}
