#pragma once

#include <QPointF>
#include <QtGlobal>

#include <vector>

class QEvent;

namespace tk {

// One pointer's event as the shortcut inputs read it: what happened, from
// which device kind, with which buttons held, where and when.
struct PointerEventData {
  enum class Type { down, move, up, hover, cancel, removed };
  enum class DeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

  // A stylus's first and second barrel buttons in the button mask.
  static constexpr int firstBarrelButton = 2;
  static constexpr int secondBarrelButton = 4;

  Type type = Type::down;
  DeviceKind kind = DeviceKind::mouse;
  int buttons = 0;
  qint64 device = 0;
  int pointer = 0;
  QPointF position;
  // Normalised contact area, 0 when the device does not report it.
  double size = 0;
  // Major radius of the contact ellipse, logical pixels.
  double radiusMajor = 0;
  // Microseconds of the input system's clock.
  qint64 timestampUs = 0;

  bool isStylus() const { return kind == DeviceKind::stylus || kind == DeviceKind::invertedStylus; }
  // "PointerDownEvent", …
  const char* typeName() const;
  // "touch", "mouse", "stylus", …
  const char* kindName() const;

  // The pointers of a tablet, touch or mouse event; mouse events that Qt
  // made from touches or tablet input give none, their source is read.
  static std::vector<PointerEventData> of(const QEvent& event);
};

}  // namespace tk
