#pragma once

#include <QString>

// The application's package name, version and build number, as built.
struct PackageInfo {
  QString packageName;
  QString version;
  QString buildNumber;

  static PackageInfo current();
};
