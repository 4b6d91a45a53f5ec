/*
 * Feeds pointer and wheel input to a viewer that works on the surface's own matrix. A change of
 * that matrix, by the viewer or by setMatrix, schedules a repaint through the subscription, and
 * paintEvent hands the current matrix to the owner's painter. onInteraction follows gestures and
 * wheel events the viewer takes; setMatrix alone does not run it.
 */
#include "pages/widgets/pan_zoom_surface.h"

#include "pages/study/canvas/vorazo_interactive_viewer.h"
#include "utils/drawing_pointer_event.h"

#include <QPainter>
#include <QWheelEvent>

PanZoomSurface::PanZoomSurface(double minScale, double maxScale, Painter painter, QWidget* parent)
    : QWidget(parent), _minScale(minScale), _maxScale(maxScale), _painter(std::move(painter)) {
  // Without this attribute Qt delivers no touch events to the widget, and a pinch could not be
  // told.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(false);
  _viewer = std::make_unique<VorazoInteractiveViewer>(_transformation, minScale, maxScale,
                                                      std::set<PointerKind>{PointerKind::mouse, PointerKind::touch});
  _viewer->onInteractionUpdate = [this](const auto&) {
    if (onInteraction) onInteraction();
  };
  _viewer->onInteractionEnd = [this](const auto&) {
    if (onInteraction) onInteraction();
  };
  _repaint = _transformation.subscribe([this](const QTransform&) { update(); });
}

// Defined here, where VorazoInteractiveViewer is complete, as unique_ptr needs to delete it.
PanZoomSurface::~PanZoomSurface() = default;

double PanZoomSurface::zoomOf(const QTransform& matrix) { return VorazoInteractiveViewer::zoomOf(matrix); }

bool PanZoomSurface::event(QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    const bool taken = _viewer->handleWheel(static_cast<QWheelEvent&>(*event));
    if (taken && onInteraction) onInteraction();
    event->setAccepted(taken);
    // A wheel event not taken is left ignored, so Qt can offer it to the parent.
    return taken || QWidget::event(event);
  }
  const auto samples = DrawingPointerEvent::fromEvent(*event);
  if (samples.empty()) return QWidget::event(event);
  // Samples of other kinds are skipped, yet the event is still accepted and goes no further.
  for (const DrawingPointerEvent& sample : samples)
    if (sample.kind == PointerKind::mouse || sample.kind == PointerKind::touch) _viewer->handlePointer(sample);
  event->accept();
  return true;
}

void PanZoomSurface::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing);
  if (_painter) _painter(canvas, size(), _transformation.value());
}

void PanZoomSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResized) onResized(size());
}
