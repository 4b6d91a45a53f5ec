#pragma once

#include "models/shortcut_tap_count.h"
#include "toolkit/json/json.h"
#include "toolkit/ui/key_event_data.h"

#include <QSet>
#include <QString>

#include <optional>

// What fires a shortcut: a key with modifiers, a stylus barrel button or the
// pencil's system double tap, pressed once or twice. Exactly one of the three
// kinds; triggers read from JSON are refused otherwise.
struct ShortcutTrigger {
  std::optional<qint64> keyId;
  // Ctrl 1, Alt 2, Shift 4, Meta 8; 0 for triggers that are not keys.
  int modifiers = 0;
  // 2 (first barrel button) or 4 (second).
  std::optional<int> stylusButton;
  bool applePencilDoubleTap = false;
  ShortcutTapCount tapCount = ShortcutTapCount::single;

  // All five keys, absent values as null.
  tk::Json toJson() const;
  // Raises FormatError with the message of the first failing test.
  static ShortcutTrigger fromJson(const tk::Json& map);

  // "key:122:1" (Ctrl+Z), "pen:2", "apple_pencil:double_tap".
  QString inputSignature() const;
  // The input signature, ":" and the tap count's name: two bindings with the
  // same signature fire on the same input.
  QString signature() const;
  // "Apple Pencil 双击", "触控笔侧键 1" or the modifiers and the key joined by
  // "+" (Ctrl+Shift+Z).
  QString label() const;
  // The label and the tap count in full-width brackets: Ctrl+Z（单击）.
  QString displayLabel() const;
  // The pencil double tap stays a double press.
  ShortcutTrigger withTapCount(ShortcutTapCount count) const;

  // The modifier bit of a logical key, 0 for keys that are no modifiers.
  static int modifierOf(qint64 logicalKey);
  // The key trigger of a key-down of one non-modifier key, with the held
  // modifiers as bits; nothing for repeats, releases, modifiers, the
  // unidentified key and a second held key. held includes the event's key.
  static std::optional<ShortcutTrigger> fromKey(const tk::KeyEventData& event, const QSet<qint64>& held);

  bool operator==(const ShortcutTrigger&) const = default;
};
