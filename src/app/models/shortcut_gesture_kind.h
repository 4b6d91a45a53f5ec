#pragma once

// The finger taps that carry a shortcut action, in this order.
enum class ShortcutGestureKind { twoFingerTap, threeFingerTap };
