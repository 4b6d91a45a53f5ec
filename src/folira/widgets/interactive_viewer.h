#pragma once

#include "folira/widgets/pdf_viewer_params.h"
#include "folira/widgets/pdf_viewer_scroll_signal.h"
#include "folira/widgets/scale_gesture_recognizer.h"

#include <QMarginsF>
#include <QSizeF>
#include <QTransform>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>

class PdfViewerTransformationController;
class QInputEvent;
class QPointingDevice;
class QNativeGestureEvent;
class QTabletEvent;
class QTouchEvent;

// The kind of device behind a Qt pointing device.
PdfPointerDeviceKind kindOfDevice(const QPointingDevice* device);

// What the viewer gives its viewport at every rebuild.
struct InteractiveViewerSettings {
  // Infinite margins let the view move without limit.
  QMarginsF boundaryMargin;
  QSizeF childSize;
  bool panEnabled = true;
  std::shared_ptr<const std::function<bool(const std::set<PdfPointerDeviceKind>&, int pointerCount)>>
      panGestureGate;
  bool scaleEnabled = true;
  double maxScale = 6;
  double minScale = 0.1;
  double interactionEndFrictionCoefficient = 1.35e-5;
  std::function<void(const PdfViewerInteractionStart&)> onInteractionStart;
  std::function<void(const PdfViewerInteractionEnd&)> onInteractionEnd;
  std::function<void(const PdfViewerScaleUpdate&)> onInteractionUpdate;
  std::function<void(const PdfViewerScrollSignal&)> onWheelEvent;
};

// The zoom and pan viewport of the page viewer. It keeps a table of the
// pointers that are down with their device kinds, pans with one or more
// pointers when the pan gate allows, scales only while every pointer down
// is a finger, coasts after a fling and after a pinch, pans on trackpad
// scrolls, zooms on native zoom gestures and hands mouse wheels to the
// viewer. Every matrix goes through the transformation controller, which
// brings it into the viewer's safe range. Its child (the page layer) fills
// it and is drawn through the controller's matrix.
class InteractiveViewer : public QWidget {
  Q_OBJECT

 public:
  InteractiveViewer(PdfViewerTransformationController& controller, QWidget* parent);
  ~InteractiveViewer() override;

  // Pointer ids of the mouse and the pen; touch points use their own ids.
  static constexpr int mousePointerId = -1;
  static constexpr int penPointerId = -2;

  void setSettings(InteractiveViewerSettings settings);
  const InteractiveViewerSettings& settings() const { return _settings; }

  // The pointer table; the viewer also feeds it with pointers that went to
  // its overlays.
  void _handlePointerDown(int pointerId, PdfPointerDeviceKind kind);
  void _handlePointerFinished(int pointerId);
  const std::map<int, PdfPointerDeviceKind>& activePointers() const { return _activePointers; }

  bool _panGestureIsAllowed() const;
  bool _scaleGestureIsAllowed() const;
  QTransform _matrixScale(const QTransform& matrix, double factor) const;
  QTransform _matrixTranslate(const QTransform& matrix, QPointF delta) const;

  // The gesture as the recogniser reports it.
  void _onScaleStart(QPointF focalPoint, QPointF localFocalPoint);
  void _onScaleUpdate(const ScaleGestureRecognizer::Update& update);
  void _onScaleEnd(QPointF velocity, double scaleVelocity);
  // Scroll and zoom signals that carry no pointer.
  void _receivedScroll(const PdfViewerScrollSignal& signal, bool fromTrackpad);
  void _receivedScale(QPointF position, QPointF localPosition, double scale);

  bool isCoasting() const;
  // A scale gesture or its inertia is changing the zoom.
  bool isScaling() const;
  // A pan or scale gesture holds the view, or its inertia moves it.
  bool isGesturing() const;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  enum class GestureType { pan, scale };

  QTransform current() const;
  void setMatrix(const QTransform& matrix);
  QPointF toScene(QPointF viewportPoint) const;
  QRectF boundaryRect() const;
  std::optional<GestureType> getGestureType(double scale) const;
  bool gestureIsSupported(std::optional<GestureType> type) const;
  void stopInertia();
  void startPanInertia(QPointF velocity);
  void startScaleInertia(double scaleVelocity);
  void onAnimate(QPointF translation);
  void onScaleAnimate(double zoom);
  void handleTouch(QTouchEvent& event);
  void handleNativeGesture(QNativeGestureEvent& event);
  void guarded(const char* what, const std::function<void()>& work);

  PdfViewerTransformationController& _transformationController;
  InteractiveViewerSettings _settings;
  std::map<int, PdfPointerDeviceKind> _activePointers;
  ScaleGestureRecognizer _recognizer;
  QVariantAnimation _animation;
  QVariantAnimation _scaleAnimation;
  QPointF _scaleAnimationFocalPoint;
  std::optional<QPointF> _referenceFocalPoint;
  std::optional<double> _scaleStart;
  std::optional<GestureType> _gestureType;
};
