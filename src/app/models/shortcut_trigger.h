#pragma once

#include "models/shortcut_tap_count.h"
#include "toolkit/json/json.h"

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

  bool operator==(const ShortcutTrigger&) const = default;
};
