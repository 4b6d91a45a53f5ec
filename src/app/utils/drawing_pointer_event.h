#pragma once

#include "utils/pointer_kind.h"

#include <QPointF>
#include <Qt>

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
  // Milliseconds, as the event's timestamp.
  qint64 timestamp;

  // Empty for events that carry no pointer sample and for synthesised mice.
  static std::vector<DrawingPointerEvent> fromEvent(const QEvent& event);
};
