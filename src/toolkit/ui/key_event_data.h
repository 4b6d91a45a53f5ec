#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace tk {

// A key event of the keyboard model: down, repeat or up of one logical key.
struct KeyEventData {
  enum class Type { down, repeat, up };

  Type type = Type::down;
  qint64 logicalKey = 0;
  // The key's place on the keyboard (the platform's scan code).
  quint32 physicalKey = 0;
  qint64 timestamp = 0;

  static KeyEventData of(const QKeyEvent& event);
  // "KeyDownEvent", "KeyRepeatEvent" or "KeyUpEvent".
  const char* typeName() const;
};

}  // namespace tk
