/*
 * Turns Qt input events into pointer samples and passes them to the handlers, using the set of
 * pressed pointers to drop moves and releases that had no press. Painting reads the board's state
 * through a reference, so that state must stay valid for as long as the canvas paints.
 */
#include "pages/draw_demo/drawing_canvas.h"

#include "pages/draw_demo/drawing_painter.h"
#include "pages/draw_demo/drawing_page_state.h"

#include <QEvent>
#include <QPainter>

namespace draw_demo {

DrawingCanvas::DrawingCanvas(const DrawingPageState& state, Handlers handlers, QWidget* parent)
    : QWidget(parent), _state(state), _handlers(std::move(handlers)) {
  setObjectName(QStringLiteral("drawingCanvas"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  // With this attribute Qt does not clear the background, so paintEvent must fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool DrawingCanvas::event(QEvent* event) {
  const std::vector<DrawingPointerEvent> samples = DrawingPointerEvent::fromEvent(*event);
  // Events that yield no samples, such as paint requests, need the base class to reach their own
  // handlers.
  if (samples.empty()) return QWidget::event(event);
  for (const DrawingPointerEvent& sample : samples) _dispatch(sample);
  event->accept();
  return true;
}

void DrawingCanvas::_dispatch(const DrawingPointerEvent& sample) {
  const std::pair pointer{sample.deviceId, sample.pointerId};
  switch (sample.phase) {
    case DrawingPointerEvent::Phase::down:
      _pressed.insert(pointer);
      _handlers.down(sample.position, sample.pressure);
      return;
    case DrawingPointerEvent::Phase::move:
      if (_pressed.count(pointer)) _handlers.move(sample.position, sample.pressure);
      return;
    // A cancelled pointer ends its gesture as a release would, so no gesture
    // is left half done.
    case DrawingPointerEvent::Phase::up:
    case DrawingPointerEvent::Phase::cancel:
      // erase returns the number removed, so each recorded press is answered by one release at
      // most.
      if (_pressed.erase(pointer)) _handlers.up();
      return;
  }
}

void DrawingCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setClipRect(rect());
  painter.setRenderHint(QPainter::Antialiasing);
  DrawingPainter(_state).paint(painter, size());
}

}  // namespace draw_demo
