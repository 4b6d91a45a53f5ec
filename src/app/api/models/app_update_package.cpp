/*
 * Reads the installer's description from a map. An absent size stays unset, distinct from zero,
 * and a size that is not a number raises out of AppUpdateInfo::fromJson too, losing the whole
 * answer.
 */
#include "api/models/app_update_package.h"

#include "api/models/app_update_json.h"
#include "api/models/model_json.h"

AppUpdatePackage AppUpdatePackage::fromJson(const tk::Json& map) {
  AppUpdatePackage package;
  package.platform = app_update_json::textFormOr(map, "platform");
  package.installerType = app_update_json::textFormOr(map, "installerType");
  package.fileName = app_update_json::textFormOr(map, "fileName");
  package.downloadUrl = app_update_json::textFormOr(map, "downloadUrl");
  package.fileSizeBytes = app_update_json::truncatedIntegerAt(map, "fileSizeBytes");
  package.sha256 = app_update_json::textFormOr(map, "sha256");
  return package;
}
