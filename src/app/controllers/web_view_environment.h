#pragma once

#include <QString>

#include <optional>

// The embedded web view's environment: its runtime and the folder that keeps
// its user data (cookies, caches) under the data directory.
struct WebViewEnvironment {
  QString runtimeVersion;
  QString userDataFolder;

  // The version of the web-view runtime installed beside Qt; nothing when
  // there is none.
  static std::optional<QString> availableRuntimeVersion();
};
