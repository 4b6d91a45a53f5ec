#pragma once

#include "toolkit/ui/pointer_event_data.h"
#include "utils/pointer_kind.h"

#include <QPointF>
#include <Qt>

#include <chrono>
#include <vector>

class QEvent;

// One pointer sample of a tablet, touch or mouse event, as the drawing
// surfaces see it. Mouse events that Qt makes up from touch or tablet input
// are not samples of their own: the original event already was one.
struct DrawingPointerEvent {
  enum class Phase { down, move, up, cancel };

  PointerKind kind;
  Phase phase;
  // The device the pressure state belongs to.
  qint64 deviceId;
  // Tells the fingers of one touch device apart.
  int pointerId;
  QPointF position;
  QPointF globalPosition;
  // Qt reports pressure already normalised to 0..1.
  double pressure;
  double pressureMin = 0;
  double pressureMax = 1;
  Qt::MouseButtons buttons;
  // When the sample was taken in, on a monotonic clock of microseconds: an
  // event's own timestamp counts whole milliseconds, so samples of one
  // millisecond could not be spaced, and it starts from a different origin
  // on each platform and device.
  std::chrono::microseconds timestamp;
  // A pen's tilt in degrees, -60 to 60, positive towards the right and
  // towards the user; 0 for pointers that have none.
  double xTilt = 0;
  double yTilt = 0;
  // Half the larger diameter of a finger's contact, logical pixels; 0 for
  // other pointers and touch screens that do not report it.
  double contactRadius = 0;

  // The clock of timestamp.
  static std::chrono::microseconds now();

  // Empty for events that carry no pointer sample and for synthesised mice.
  static std::vector<DrawingPointerEvent> fromEvent(const QEvent& event);
  // The same sample as the shortcut recognisers read pointers.
  tk::PointerEventData toPointerEventData() const;
};
