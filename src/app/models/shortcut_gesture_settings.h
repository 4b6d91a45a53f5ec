#pragma once

#include "models/shortcut_gesture_action.h"
#include "models/shortcut_gesture_kind.h"
#include "toolkit/json/json.h"

// The actions of the two- and three-finger taps.
struct ShortcutGestureSettings {
  ShortcutGestureAction twoFingerTap = ShortcutGestureAction::none;
  ShortcutGestureAction threeFingerTap = ShortcutGestureAction::none;

  ShortcutGestureAction actionOf(ShortcutGestureKind kind) const {
    return kind == ShortcutGestureKind::twoFingerTap ? twoFingerTap : threeFingerTap;
  }
  // A copy with the gesture's action replaced.
  ShortcutGestureSettings copyWith(ShortcutGestureKind kind, ShortcutGestureAction action) const {
    ShortcutGestureSettings copy = *this;
    (kind == ShortcutGestureKind::twoFingerTap ? copy.twoFingerTap : copy.threeFingerTap) = action;
    return copy;
  }

  // {"twoFingerTap", "threeFingerTap"} with action names.
  tk::Json toJson() const;
  // Never fails: an unknown or missing action reads as none.
  static ShortcutGestureSettings fromJson(const tk::Json& map);

  bool operator==(const ShortcutGestureSettings&) const = default;
};
