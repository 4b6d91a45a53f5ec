#pragma once

#include "toolkit/rx/rx.h"
#include "utils/drawing_pointer_event.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QVariantAnimation>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

class QWheelEvent;

// The zoom and pan surface of a canvas: pinch and drag of the allowed
// device kinds, mouse-wheel zoom, trackpad scrolling and inertia after a
// fling, acting on a view matrix its caller owns. It never pans while a
// stylus is down, zooms only while every pointer on it is a finger, never
// rotates and has no boundary: only the zoom is clamped. The host feeds it
// the pointer samples and wheel events of its area.
class VorazoInteractiveViewer : public QObject {
 public:
  struct StartDetails {
    QPointF localFocalPoint;
  };
  struct UpdateDetails {
    QPointF localFocalPoint;
    double scale = 1;
  };
  struct EndDetails {
    QPointF velocity;
    double scaleVelocity = 0;
  };
  enum class _GestureType { pan, scale, rotate };

  static constexpr double interactionEndFrictionCoefficient = 1.35e-5;
  // Logical pixels one wheel notch (120 eighths of a degree) scrolls.
  static constexpr double wheelNotchPixels = 100;

  VorazoInteractiveViewer(tk::Rx<QTransform>& transformationController, double minScale, double maxScale,
                          std::set<PointerKind> supportedDevices, double scaleFactor = 200);

  std::function<bool()> panEnabled = [] { return true; };
  std::function<bool()> scaleEnabled = [] { return true; };
  std::function<void(const StartDetails&)> onInteractionStart;
  std::function<void(const UpdateDetails&)> onInteractionUpdate;
  std::function<void(const EndDetails&)> onInteractionEnd;

  void handlePointer(const DrawingPointerEvent& event);
  // True when the event was taken (a mouse wheel with a vertical step, or
  // a trackpad scroll).
  bool handleWheel(const QWheelEvent& event);

  // Matrix operations, public for their tests.
  QTransform _matrixScale(const QTransform& matrix, double factor) const;
  static QTransform _matrixTranslate(const QTransform& matrix, QPointF sceneDelta);
  static double zoomOf(const QTransform& matrix);
  bool isAnimating() const { return _panAnimation || _scaleAnimation; }

 private:
  bool _hasActiveStylusPointer() const;
  bool _gestureIsScaleAllowed() const;
  bool _gestureIsSupported(std::optional<_GestureType> type) const;
  QPointF _toScene(QPointF viewportPoint) const;
  void _onScaleStart(QPointF focal);
  void _onScaleUpdate(QPointF focal, double scale);
  void _onScaleEnd(QPointF velocity, double scaleVelocity);
  void _stopAnimations();
  // Keeps the scene point under the viewport point after a zoom.
  void _keepSceneUnder(QPointF viewportPoint, QPointF scenePoint);
  void _startPanInertia(QPointF velocity);
  void _startScaleInertia(double scaleVelocity);
  void _restartRecogniser();
  std::pair<QPointF, double> _focalAndSpan() const;
  // A running animation on a decelerating curve; it deletes itself at its end.
  QVariantAnimation* _decelerate(const QVariant& from, const QVariant& to, double seconds,
                                 std::function<void(const QVariant&)> onValue);

  tk::Rx<QTransform>& _transformer;
  double _minScale;
  double _maxScale;
  std::set<PointerKind> _supportedDevices;
  double _scaleFactor;

  std::map<int, PointerKind> _pointerKinds;
  // The recogniser of the pinch/drag gesture: the supported pointers down
  // and where they went.
  std::map<int, QPointF> _gesturePointers;
  double _startSpan = 0;
  double _startGestureScale = 1;
  bool _gestureRunning = false;
  QPointF _lastFocal;
  QPointF _velocity;
  QElapsedTimer _sinceLastMove;

  QPointer<QVariantAnimation> _panAnimation;
  QPointer<QVariantAnimation> _scaleAnimation;
  QPointF _scaleAnimationFocalPoint;
  std::optional<QPointF> _focalScenePoint;
  std::optional<double> _gestureStartScale;
  std::optional<_GestureType> _gestureType;
};
