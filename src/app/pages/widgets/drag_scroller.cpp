#include "pages/widgets/drag_scroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

DragScroller* DragScroller::attach(QAbstractScrollArea& area) { return new DragScroller(area); }

DragScroller::DragScroller(QAbstractScrollArea& area) : QObject(&area), _area(area) {
  // Presses on the content reach the viewport's children first: all of the
  // application's presses are watched and those inside the area count.
  qApp->installEventFilter(this);
}

bool DragScroller::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* viewport = _area.viewport();
  if (!widget || (widget != viewport && !viewport->isAncestorOf(widget))) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = mouse->globalPosition();
  if (type == QEvent::MouseButtonPress) {
    // A press passed on to the parents is seen again: only the first counts.
    if (mouse->button() == Qt::LeftButton && !_pressAt) {
      _pressAt = at;
      _valueAtPress = _area.verticalScrollBar()->value();
      _dragging = false;
    }
    return false;
  }
  if (!_pressAt) return false;
  if (type == QEvent::MouseButtonRelease) {
    _pressAt.reset();
    _dragging = false;
    return false;
  }
  if (!(mouse->buttons() & Qt::LeftButton)) return false;
  const double dy = at.y() - _pressAt->y();
  if (!_dragging && std::abs(dy) < slop) return false;
  _dragging = true;
  _area.verticalScrollBar()->setValue(_valueAtPress - int(std::lround(dy)));
  return false;
}
