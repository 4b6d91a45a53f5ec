/*
 * Passes the widget's events, paints and resizes to the hooks it was built with, skipping a hook
 * that is unset.
 */
#include "pages/mind/mind_map_canvas_area.h"

#include <QPaintEvent>
#include <QPainter>

MindMapCanvasArea::MindMapCanvasArea(QWidget* parent, Hooks hooks) : QWidget(parent), _hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("mind_map_canvas_area"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Qt no longer clears the background first, so the paint hook must cover the dirty rect.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

bool MindMapCanvasArea::event(QEvent* event) {
  // Runs ahead of paintEvent and resizeEvent: taking those events here keeps both from being
  // called.
  if (_hooks.event && _hooks.event(*event)) return true;
  return QWidget::event(event);
}

void MindMapCanvasArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (_hooks.paint) _hooks.paint(painter, event->rect());
}

void MindMapCanvasArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_hooks.resized) _hooks.resized();
}
