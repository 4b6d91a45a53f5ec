/*
 * Watches the whole application's events for presses and releases in one window that fall outside
 * a spared widget, and calls back on the press or on a completed tap. The press handler remembers
 * where an outside press began and the release handler consumes it. The filter returns false
 * throughout, so events go on to their receivers.
 */
#include "pages/study/state_machine/toolbar_tap_barrier.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWidget>

namespace {

enum class Phase { press, release, other };

Phase phaseOf(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      return Phase::press;
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
    case QEvent::TouchEnd:
      return Phase::release;
    default:
      return Phase::other;
  }
}

}  // namespace

ToolbarTapBarrier::ToolbarTapBarrier(QWidget& spared, std::function<void()> onTap, Trigger trigger)
    : _spared(&spared), _onTap(std::move(onTap)), _trigger(trigger) {
  qApp->installEventFilter(this);
}

ToolbarTapBarrier::~ToolbarTapBarrier() { qApp->removeEventFilter(this); }

bool ToolbarTapBarrier::eventFilter(QObject* watched, QEvent* event) {
  const Phase phase = phaseOf(*event);
  auto* receiver = qobject_cast<QWidget*>(watched);
  if (phase == Phase::other || !receiver || !_spared || receiver->window() != _spared->window()) return false;
  // The cast holds because phaseOf names a phase only for mouse, tablet and touch events, which
  // are pointer events.
  const auto& pointer = static_cast<const QPointerEvent&>(*event);
  if (pointer.points().isEmpty()) return false;
  const QPointF global = pointer.points().front().globalPosition();
  if (phase == Phase::press) {
    // A press that travels up the parents passes here once per widget.
    if (pointer.timestamp() == _pressTimestamp) return false;
    _pressTimestamp = pointer.timestamp();
    // A press inside the spared widget clears the memory, so its release cannot count as a tap.
    _press = _isOutsideSpared(*receiver, global) ? std::optional(global) : std::nullopt;
    if (_press && _trigger == Trigger::press) _fire();
    return false;
  }
  const std::optional<QPointF> press = std::exchange(_press, std::nullopt);
  // From (0, 0) to (6, 8) is exactly 10, which is already a drag.
  if (press && _trigger == Trigger::tap && QLineF(*press, global).length() < tapSlop) _fire();
  return false;
}

void ToolbarTapBarrier::_fire() {
  if (!_onTap) return;
  // The call may end this barrier; it runs from a copy.
  const auto onTap = _onTap;
  onTap();
}

// Checks the receiver's ancestry and then the position, so a press over the spared area is not
// outside even when an unrelated widget receives it.
bool ToolbarTapBarrier::_isOutsideSpared(const QWidget& receiver, QPointF global) const {
  if (&receiver == _spared || _spared->isAncestorOf(&receiver)) return false;
  return !QRectF(_spared->mapToGlobal(QPointF(0, 0)), QSizeF(_spared->size())).contains(global);
}
