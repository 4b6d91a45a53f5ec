/*
 * Reads and writes the two tap actions as names, reading leniently so that damaged settings still
 * load.
 */
#include "models/shortcut_gesture_settings.h"

namespace {

ShortcutGestureAction actionAt(const tk::Json& map, const char* key) {
  const auto it = map.find(key);
  // The type test has to come before get<std::string>(), which throws for a value that is no text.
  if (it == map.end() || !it->is_string()) return ShortcutGestureAction::none;
  return shortcutGestureActionFromName(QString::fromStdString(it->get<std::string>()))
      .value_or(ShortcutGestureAction::none);
}

}  // namespace

tk::Json ShortcutGestureSettings::toJson() const {
  tk::Json map = tk::Json::object();
  map["twoFingerTap"] = shortcutGestureActionName(twoFingerTap).toStdString();
  map["threeFingerTap"] = shortcutGestureActionName(threeFingerTap).toStdString();
  return map;
}

ShortcutGestureSettings ShortcutGestureSettings::fromJson(const tk::Json& map) {
  ShortcutGestureSettings settings;
  // A value that is no object leaves both taps at none.
  if (!map.is_object()) return settings;
  settings.twoFingerTap = actionAt(map, "twoFingerTap");
  settings.threeFingerTap = actionAt(map, "threeFingerTap");
  return settings;
}
