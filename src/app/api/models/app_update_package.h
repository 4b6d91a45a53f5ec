#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <optional>

// The installer the server offers with an update.
struct AppUpdatePackage {
  QString platform;
  QString installerType;
  QString fileName;
  QString downloadUrl;
  std::optional<qint64> fileSizeBytes;
  QString sha256;

  // Raises tk::JsonError when "fileSizeBytes" is there but not a number.
  static AppUpdatePackage fromJson(const tk::Json& map);

  bool operator==(const AppUpdatePackage&) const = default;
};
