/*
 * Turns a shortcut binding into a JSON map and back, leaving the trigger's fields to
 * ShortcutTrigger and storing the action by name.
 */
#include "models/shortcut_binding.h"

#include "base/format_error.h"

tk::Json ShortcutBinding::toJson() const {
  tk::Json map = tk::Json::object();
  map["id"] = id.toStdString();
  map["trigger"] = trigger.toJson();
  map["action"] = shortcutGestureActionName(action).toStdString();
  return map;
}

ShortcutBinding ShortcutBinding::fromJson(const tk::Json& map) {
  const auto id = map.find("id");
  const auto trigger = map.find("trigger");
  // The tests against end() come before the tests that dereference the same iterator.
  if (id == map.end() || !id->is_string() || id->get_ref<const std::string&>().empty() || trigger == map.end() ||
      !trigger->is_object()) {
    throw FormatError(QStringLiteral("快捷方式配置无效"));
  }
  ShortcutBinding binding;
  binding.id = QString::fromStdString(id->get<std::string>());
  binding.trigger = ShortcutTrigger::fromJson(*trigger);
  const QString actionName = tk::json::textAt(map, "action");
  const auto action = shortcutGestureActionFromName(actionName);
  // An unknown name fails here, while the finger tap settings read one as none.
  if (!action) throw tk::JsonError("unknown shortcut action: " + actionName.toStdString());
  binding.action = *action;
  return binding;
}
