#pragma once

#include "api/models/auth_capabilities.h"
#include "api/models/support_info.h"

#include <QDateTime>

// The server's configuration for this client, as last fetched.
struct BootstrapConfig {
  AuthCapabilities authCapabilities;
  SupportInfo supportInfo = SupportInfo::defaults();
  QDateTime lastSyncAt;

  // {"authCapabilities", "supportInfo", "lastSyncAt" (ISO 8601)}.
  tk::Json toJson() const;
  static BootstrapConfig fromJson(const tk::Json& map);
  // Default capabilities, the built-in support information, now.
  static BootstrapConfig defaults();

  bool operator==(const BootstrapConfig&) const = default;
};
