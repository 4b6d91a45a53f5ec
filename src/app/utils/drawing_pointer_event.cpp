/*
 * Turns Qt tablet, touch and mouse events into pointer samples and turns finished samples into the
 * toolkit's own form. fromEvent reads the phase from the event type, takes one timestamp and then
 * hands over to the converter for the event's class. A tablet event gives one sample, a touch
 * event one for each of its points, and a mouse event one or none. An empty result means that the
 * event has nothing to draw with.
 */
#include "utils/drawing_pointer_event.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>

namespace {

using Phase = DrawingPointerEvent::Phase;

std::optional<Phase> phaseOf(QEvent::Type type) {
  switch (type) {
    case QEvent::TabletPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      return Phase::down;
    case QEvent::TabletMove:
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
      return Phase::move;
    case QEvent::TabletRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
      return Phase::up;
    case QEvent::TouchCancel:
      return Phase::cancel;
    default:
      return std::nullopt;
  }
}

// One touch event carries several fingers, and one may go down while another moves, so each
// point's own state decides. The event's phase counts only when the whole touch is cancelled. A
// finger that rests unchanged falls into the default and is reported as a move.
Phase touchPointPhase(const QEventPoint& point, Phase eventPhase) {
  if (eventPhase == Phase::cancel) return Phase::cancel;
  switch (point.state()) {
    case QEventPoint::State::Pressed:
      return Phase::down;
    case QEventPoint::State::Released:
      return Phase::up;
    default:
      return Phase::move;
  }
}

// An event without a device gets id 0.
qint64 deviceIdOf(const QPointingDevice* device) {
  return device ? static_cast<qint64>(device->uniqueId().numericId()) : 0;
}

using Timestamp = std::chrono::microseconds;

DrawingPointerEvent fromTablet(const QTabletEvent& event, Phase phase, Timestamp timestamp) {
  const bool eraser = event.pointerType() == QPointingDevice::PointerType::Eraser;
  // The values are matched to the fields by order alone, so a new field in the struct must not
  // shift them. The lone 0 after the device is pointerId, and the 0 and 1 after the pressure are
  // pressureMin and pressureMax.
  return {eraser ? PointerKind::invertedStylus : PointerKind::stylus,
          phase,
          deviceIdOf(event.pointingDevice()),
          0,
          event.position(),
          event.globalPosition(),
          event.pressure(),
          0,
          1,
          event.buttons(),
          timestamp,
          event.xTilt(),
          event.yTilt()};
}

std::vector<DrawingPointerEvent> fromTouch(const QTouchEvent& event, Phase phase, Timestamp timestamp) {
  std::vector<DrawingPointerEvent> samples;
  for (const QEventPoint& point : event.points()) {
    samples.push_back({PointerKind::touch, touchPointPhase(point, phase), deviceIdOf(event.pointingDevice()),
                       point.id(), point.position(), point.globalPosition(), point.pressure(), 0, 1, Qt::NoButton,
                       timestamp});
    const QSizeF diameters = point.ellipseDiameters();
    // A contact 12 wide and 8 high gives a radius of 6.
    samples.back().contactRadius = std::max(diameters.width(), diameters.height()) / 2;
  }
  return samples;
}

std::vector<DrawingPointerEvent> fromMouse(const QMouseEvent& event, Phase phase, Timestamp timestamp) {
  // Mice that Qt synthesises carry the touch screen or tablet they came from.
  const QPointingDevice* device = event.pointingDevice();
  // A mouse event without a device passes this test and counts as a mouse.
  if (device && device->type() != QInputDevice::DeviceType::Mouse) return {};
  // A mouse has no pressure of its own: 1 while a button is held, 0 for hovering and for the
  // release of the last button.
  return {{PointerKind::mouse, phase, deviceIdOf(device), 0, event.position(), event.globalPosition(),
           event.buttons() ? 1.0 : 0.0, 0, 1, event.buttons(), timestamp}};
}

}  // namespace

std::vector<DrawingPointerEvent> DrawingPointerEvent::fromEvent(const QEvent& event) {
  const auto phase = phaseOf(event.type());
  if (!phase) return {};
  // Taken once, so that all fingers of one touch event share the same time.
  const Timestamp timestamp = now();
  if (const auto* tablet = dynamic_cast<const QTabletEvent*>(&event)) return {fromTablet(*tablet, *phase, timestamp)};
  if (const auto* touch = dynamic_cast<const QTouchEvent*>(&event)) return fromTouch(*touch, *phase, timestamp);
  if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&event)) return fromMouse(*mouse, *phase, timestamp);
  return {};
}

tk::PointerEventData DrawingPointerEvent::toPointerEventData() const {
  using Type = tk::PointerEventData::Type;
  using DeviceKind = tk::PointerEventData::DeviceKind;
  tk::PointerEventData data;
  data.type = phase == Phase::down ? Type::down : phase == Phase::move ? Type::move : phase == Phase::up ? Type::up : Type::cancel;
  data.kind = kind == PointerKind::touch            ? DeviceKind::touch
              : kind == PointerKind::stylus         ? DeviceKind::stylus
              : kind == PointerKind::invertedStylus ? DeviceKind::invertedStylus
                                                    : DeviceKind::mouse;
  data.buttons = int(buttons);
  data.device = deviceId;
  data.pointer = pointerId;
  // The toolkit gets the global position, not the one local to the receiving widget.
  data.position = globalPosition;
  data.radiusMajor = contactRadius;
  data.timestampUs = timestamp.count();
  return data;
}

std::chrono::microseconds DrawingPointerEvent::now() {
  // The origin of this clock is arbitrary, so only differences between two of its times mean
  // something.
  return std::chrono::duration_cast<Timestamp>(std::chrono::steady_clock::now().time_since_epoch());
}
