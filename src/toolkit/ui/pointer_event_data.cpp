/*
 * Flattens Qt touch, tablet and mouse events into PointerEventData records. PointerEventData::of
 * sends touch events to touchPoints, which gives one record per contact, and turns other
 * single-point events into one record or none. Both paths start from base, which fills what
 * depends on the device and the clock, then add type, buttons and position.
 */
#include "toolkit/ui/pointer_event_data.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>

namespace tk {

namespace {

using Type = PointerEventData::Type;
using Kind = PointerEventData::DeviceKind;

Kind kindOf(const QPointerEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  if (!device) return Kind::unknown;
  switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
      return Kind::touch;
    case QInputDevice::DeviceType::TouchPad:
      return Kind::trackpad;
    case QInputDevice::DeviceType::Mouse:
      return Kind::mouse;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
      // The eraser end is told by the pointer type, since the device type is the same for both
      // ends of a pen.
      return device->pointerType() == QPointingDevice::PointerType::Eraser ? Kind::invertedStylus : Kind::stylus;
    default:
      return Kind::unknown;
  }
}

// A stylus reports its barrel buttons as Qt's right and middle buttons,
// which a mouse's mask numbers the same way.
int buttonMaskOf(Qt::MouseButtons buttons) {
  // Bits add up: left and middle held together give 1 | 4 = 5.
  return ((buttons & Qt::LeftButton) ? 1 : 0) | ((buttons & Qt::RightButton) ? PointerEventData::firstBarrelButton : 0) |
         ((buttons & Qt::MiddleButton) ? PointerEventData::secondBarrelButton : 0);
}

// Type of a single-point event; nullopt makes the caller drop it. Qt sends a double-click in place
// of the second press, so it must count as down or that press would be lost.
std::optional<Type> typeOf(QEvent::Type type, bool anyButton) {
  switch (type) {
    case QEvent::TabletPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return Type::down;
    case QEvent::TabletMove:
    case QEvent::MouseMove:
      // A move is a drag only while a button is held; otherwise the pointer hovers.
      return anyButton ? Type::move : Type::hover;
    case QEvent::TabletRelease:
    case QEvent::MouseButtonRelease:
      return Type::up;
    case QEvent::TabletLeaveProximity:
      return Type::removed;
    default:
      return std::nullopt;
  }
}

// Cancellation belongs to the whole touch event and overrides each point's own state. Points that
// merely stay in place are reported as move.
Type touchPointType(QEventPoint::State state, bool cancelled) {
  if (cancelled) return Type::cancel;
  switch (state) {
    case QEventPoint::State::Pressed:
      return Type::down;
    case QEventPoint::State::Released:
      return Type::up;
    default:
      return Type::move;
  }
}

PointerEventData base(const QPointerEvent& event) {
  PointerEventData data;
  data.kind = kindOf(event);
  data.device = event.pointingDevice() ? event.pointingDevice()->uniqueId().numericId() : 0;
  if (data.device == 0 && event.pointingDevice()) data.device = event.pointingDevice()->systemId();
  // Qt gives milliseconds: 5 becomes 5000 microseconds.
  data.timestampUs = qint64(event.timestamp()) * 1000;
  return data;
}

std::vector<PointerEventData> touchPoints(const QTouchEvent& event) {
  std::vector<PointerEventData> all;
  const bool cancelled = event.type() == QEvent::TouchCancel;
  for (const QEventPoint& point : event.points()) {
    PointerEventData data = base(event);
    data.type = touchPointType(point.state(), cancelled);
    data.pointer = point.id();
    // A touch has no buttons, so contact is reported as the primary button, bit 1, and the mask
    // drops to 0 once the finger lifts or the touch is cancelled.
    data.buttons = data.type == Type::up || data.type == Type::cancel ? 0 : 1;
    data.position = point.position();
    const QSizeF diameters = point.ellipseDiameters();
    // Half the longer diameter: a 12 by 20 ellipse gives 10.
    data.radiusMajor = std::max(diameters.width(), diameters.height()) / 2;
    all.push_back(data);
  }
  return all;
}

}  // namespace

const char* PointerEventData::typeName() const {
  // Indexed by the enumerator's value, so the names must keep the order of Type; a new enumerator
  // needs its name at the same index.
  static const char* const names[] = {"PointerDownEvent", "PointerMoveEvent",   "PointerUpEvent",
                                      "PointerHoverEvent", "PointerCancelEvent", "PointerRemovedEvent"};
  return names[int(type)];
}

const char* PointerEventData::kindName() const {
  // Must keep the order of DeviceKind in the same way.
  static const char* const names[] = {"touch", "mouse", "stylus", "invertedStylus", "trackpad", "unknown"};
  return names[int(kind)];
}

std::vector<PointerEventData> PointerEventData::of(const QEvent& event) {
  switch (event.type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return touchPoints(static_cast<const QTouchEvent&>(event));
    default:
      break;
  }
  // Wheel and enter events pass this cast too; typeOf rejects them further down.
  const auto* pointer = dynamic_cast<const QSinglePointEvent*>(&event);
  if (!pointer) return {};
  PointerEventData data = base(*pointer);
  // A mouse event from a touch or a stylus carries that device.
  const bool synthesized = dynamic_cast<const QMouseEvent*>(&event) && data.kind != Kind::mouse && data.kind != Kind::trackpad;
  // Dropping these keeps one touch or pen stroke from being reported twice. A mouse event whose
  // device kind is unknown is dropped as well.
  if (synthesized) return {};
  data.buttons = buttonMaskOf(pointer->buttons());
  const std::optional<Type> type = typeOf(event.type(), data.buttons != 0);
  if (!type) return {};
  data.type = *type;
  data.position = pointer->position();
  return {data};
}

}  // namespace tk
