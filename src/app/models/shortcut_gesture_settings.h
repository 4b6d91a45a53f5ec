#pragma once

#include "models/shortcut_gesture_action.h"
#include "toolkit/json/json.h"

// The actions of the two- and three-finger taps.
struct ShortcutGestureSettings {
  ShortcutGestureAction twoFingerTap = ShortcutGestureAction::none;
  ShortcutGestureAction threeFingerTap = ShortcutGestureAction::none;

  // {"twoFingerTap", "threeFingerTap"} with action names.
  tk::Json toJson() const;
  // Never fails: an unknown or missing action reads as none.
  static ShortcutGestureSettings fromJson(const tk::Json& map);

  bool operator==(const ShortcutGestureSettings&) const = default;
};
