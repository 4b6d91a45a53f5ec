/*
 * Turns a Qt key event into the keyboard model's plain record, taking the logical key from
 * LogicalKeyTable.
 */
#include "toolkit/ui/key_event_data.h"

#include "toolkit/ui/logical_key_table.h"

#include <QKeyEvent>

namespace tk {

KeyEventData KeyEventData::of(const QKeyEvent& event) {
  KeyEventData data;
  // Release is tested before auto-repeat, so a release that Qt marks as auto-repeated still
  // becomes up, not repeat.
  data.type = event.type() == QEvent::KeyRelease ? Type::up : event.isAutoRepeat() ? Type::repeat : Type::down;
  data.logicalKey = LogicalKeyTable::logicalKeyOf(event.key());
  data.physicalKey = event.nativeScanCode();
  data.timestamp = qint64(event.timestamp());
  return data;
}

const char* KeyEventData::typeName() const {
  switch (type) {
    case Type::down:
      return "KeyDownEvent";
    case Type::repeat:
      return "KeyRepeatEvent";
    case Type::up:
      break;
  }
  return "KeyUpEvent";
}

}  // namespace tk
