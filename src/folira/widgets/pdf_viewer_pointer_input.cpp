/*
 * Reduces mouse, pen and touch events to a press, moves and a release, and reports a tap when the
 * release comes close enough to the press. The one piece of state is the stored press: it exists
 * while a tap is still possible, and clearing it rules the tap out until the next press.
 */
#include "folira/widgets/pdf_viewer_pointer_input.h"

#include "folira/widgets/interactive_viewer.h"

#include <QContextMenuEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>

void PdfViewerPointerInput::handle(QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress: {
      const auto& mouse = static_cast<QMouseEvent&>(event);
      const PdfPointerDeviceKind kind = kindOfDevice(mouse.pointingDevice());
      // A touch reaches the viewport also as touch events: its mouse copy
      // would tap twice.
      if (mouse.button() == Qt::LeftButton && kind != PdfPointerDeviceKind::touch) press(mouse.position(), kind);
      return;
    }
    case QEvent::MouseButtonRelease: {
      const auto& mouse = static_cast<QMouseEvent&>(event);
      if (mouse.button() == Qt::LeftButton) release(mouse.position());
      return;
    }
    case QEvent::MouseMove: {
      const auto& mouse = static_cast<QMouseEvent&>(event);
      if (mouse.buttons() == Qt::NoButton) {
        if (_handlers.onHover) _handlers.onHover(mouse.position());
      } else {
        move(mouse.position());
      }
      return;
    }
    case QEvent::TabletPress: {
      const auto& pen = static_cast<QTabletEvent&>(event);
      press(pen.position(), kindOfDevice(pen.pointingDevice()));
      return;
    }
    case QEvent::TabletMove:
      move(static_cast<QTabletEvent&>(event).position());
      return;
    case QEvent::TabletRelease:
      release(static_cast<QTabletEvent&>(event).position());
      return;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      const auto& touch = static_cast<QTouchEvent&>(event);
      // A second finger makes a pinch, never a tap.
      if (touch.points().size() != 1) {
        // When one finger lifts again, the remaining one sends no new press, so its release finds
        // nothing stored and does not tap.
        _press.reset();
        return;
      }
      const QEventPoint& point = touch.points().front();
      if (point.state() == QEventPoint::Pressed)
        press(point.position(), PdfPointerDeviceKind::touch);
      else if (point.state() == QEventPoint::Released)
        release(point.position());
      else
        move(point.position());
      return;
    }
    case QEvent::TouchCancel:
      _press.reset();
      return;
    case QEvent::Leave:
      if (_handlers.onLeave) _handlers.onLeave();
      return;
    case QEvent::ContextMenu: {
      const auto& menu = static_cast<QContextMenuEvent&>(event);
      if (_handlers.onContextMenu) _handlers.onContextMenu(menu.pos(), menu.globalPos());
      return;
    }
    default:
      return;
  }
}

void PdfViewerPointerInput::press(QPointF local, PdfPointerDeviceKind kind) { _press = Press{local, kind}; }

// Exactly 18 pixels still counts as a tap: 12 right and 12 down is about 17 and stays, 13 and 13
// is about 18.4 and drags. Returning to the start does not bring the press back.
void PdfViewerPointerInput::move(QPointF local) {
  if (_press && QLineF(_press->local, local).length() > tapSlop) _press.reset();
}

void PdfViewerPointerInput::release(QPointF local) {
  // Checks the release point as well, in case the pointer jumped there without a move event.
  move(local);
  // Emptied before the handler runs, so events handled from within onTap cannot report the same
  // tap twice.
  const std::optional<Press> tapped = std::exchange(_press, std::nullopt);
  if (tapped && _handlers.onTap) _handlers.onTap(local, tapped->kind);
}
