#pragma once

#include <QString>

// The finger taps that carry a shortcut action, in this order.
enum class ShortcutGestureKind { twoFingerTap, threeFingerTap };

// "双指点击" or "三指点击".
inline QString shortcutGestureKindName(ShortcutGestureKind kind) {
  return kind == ShortcutGestureKind::threeFingerTap ? QStringLiteral("三指点击") : QStringLiteral("双指点击");
}
