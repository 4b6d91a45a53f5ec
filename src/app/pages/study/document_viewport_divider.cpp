/*
 * Turns a mouse drag on the strip into one signed distance along the split axis. A press stores
 * the start, moves report the distance so far and the release reports the final one; the widget
 * never moves itself.
 */
#include "pages/study/document_viewport_divider.h"

#include <QMouseEvent>
#include <QPainter>

DocumentViewportDivider::DocumentViewportDivider(QWidget* parent, Hooks hooks)
    : QWidget(parent), _hooks(std::move(hooks)) {
  setObjectName(QStringLiteral("document_viewport_divider"));
  setVerticalSplit(false);
}

void DocumentViewportDivider::setVerticalSplit(bool stacked) {
  _stacked = stacked;
  setCursor(stacked ? Qt::SplitVCursor : Qt::SplitHCursor);
  update();
}

// Global positions keep the distance right even if the strip is moved during a drag.
double DocumentViewportDivider::_along(QPointF global) const { return _stacked ? global.y() : global.x(); }

void DocumentViewportDivider::mousePressEvent(QMouseEvent* event) { _start = _along(event->globalPosition()); }

void DocumentViewportDivider::mouseMoveEvent(QMouseEvent* event) {
  if (_start && _hooks.dragged) _hooks.dragged(_along(event->globalPosition()) - *_start);
}

void DocumentViewportDivider::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a stored press reports nothing.
  if (!_start) return;
  const double delta = _along(event->globalPosition()) - *_start;
  // Cleared before the hook runs, so the drag is already over if the hook causes further mouse
  // events.
  _start.reset();
  if (_hooks.released) _hooks.released(delta);
}

void DocumentViewportDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = palette().color(QPalette::Highlight);
  QColor line = primary;
  line.setAlpha(46);
  const QPointF centre = QRectF(rect()).center();
  if (_stacked) {
    painter.fillRect(QRectF(0, centre.y() - 1, width(), 2), line);
  } else {
    painter.fillRect(QRectF(centre.x() - 1, 0, 2, height()), line);
  }
  const QSizeF grip = _stacked ? QSizeF(58, 32) : QSizeF(32, 58);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::Base));
  // The grip is cut to the strip: at a width of 8 pixels, 8 of its 32 remain visible.
  painter.drawRoundedRect(QRectF(centre - QPointF(grip.width() / 2, grip.height() / 2), grip).intersected(rect()), 4, 4);
  painter.setBrush(primary);
  for (const int step : {-6, 0, 6}) {
    painter.drawEllipse(_stacked ? centre + QPointF(step, 0) : centre + QPointF(0, step), 1.5, 1.5);
  }
}
