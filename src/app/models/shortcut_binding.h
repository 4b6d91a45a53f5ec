#pragma once

#include "models/shortcut_gesture_action.h"
#include "models/shortcut_trigger.h"

#include <QString>

// One user shortcut: a trigger and the action it runs.
struct ShortcutBinding {
  QString id;
  ShortcutTrigger trigger;
  ShortcutGestureAction action = ShortcutGestureAction::none;

  // {"id", "trigger", "action" (the action's name)}.
  tk::Json toJson() const;
  // FormatError "快捷方式配置无效" without a non-empty text id or a trigger
  // object; the trigger's own errors; tk::JsonError for an action that is no
  // text or names no action.
  static ShortcutBinding fromJson(const tk::Json& map);

  bool operator==(const ShortcutBinding&) const = default;
};
