/*
 * Reads the answer to an update check, including the nested package. Flags, notes and package fall
 * back quietly when their type is wrong, but a build number that is not a number raises an error.
 */
#include "api/models/app_update_info.h"

#include "api/models/app_update_json.h"
#include "api/models/model_json.h"

namespace {

// Only a JSON true counts; the text "true" or the number 1 reads as false.
bool isTrue(const tk::Json& map, const char* key) {
  const tk::Json* value = model_json::present(map, key);
  return value && value->is_boolean() && value->get<bool>();
}

QStringList notesOf(const tk::Json& map) {
  QStringList notes;
  const tk::Json* value = model_json::present(map, "releaseNotes");
  if (!value || !value->is_array()) return notes;
  for (const tk::Json& note : *value) notes.append(tk::json::textForm(note));
  return notes;
}

}  // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const tk::Json& map) {
  AppUpdateInfo info;
  if (!map.is_object()) return info;
  info.hasUpdate = isTrue(map, "hasUpdate");
  info.isForceUpdate = isTrue(map, "isForceUpdate");
  info.latestVersion = app_update_json::textFormOr(map, "latestVersion");
  info.latestBuildNumber = app_update_json::truncatedIntegerAt(map, "latestBuildNumber").value_or(0);
  info.releaseNotes = notesOf(map);
  const tk::Json* package = model_json::present(map, "package");
  // The package stays unset unless it is an object, so callers must test it even when hasUpdate is
  // true.
  if (package && package->is_object()) info.package = AppUpdatePackage::fromJson(*package);
  return info;
}
