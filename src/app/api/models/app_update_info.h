#pragma once

#include "api/models/app_update_package.h"

#include <QStringList>

// The server's answer to an update check.
struct AppUpdateInfo {
  bool hasUpdate = false;
  bool isForceUpdate = false;
  QString latestVersion;
  qint64 latestBuildNumber = 0;
  QStringList releaseNotes;
  std::optional<AppUpdatePackage> package;

  // Raises tk::JsonError when "latestBuildNumber" is there but not a number.
  static AppUpdateInfo fromJson(const tk::Json& map);

  bool operator==(const AppUpdateInfo&) const = default;
};
