/*
 * Combines sign-in capabilities, support information and the sync time into one configuration,
 * leaving each part's conversion to its own type.
 */
#include "api/models/bootstrap_config.h"

#include "api/models/model_json.h"

namespace {

// Returns a reference, so the null value is static: a local one would be gone before the nested
// fromJson read it.
const tk::Json& memberOrNull(const tk::Json& map, const char* key) {
  static const tk::Json absent;
  const tk::Json* value = model_json::present(map, key);
  return value ? *value : absent;
}

}  // namespace

tk::Json BootstrapConfig::toJson() const {
  tk::Json map = tk::Json::object();
  map["authCapabilities"] = authCapabilities.toJson();
  map["supportInfo"] = supportInfo.toJson();
  map["lastSyncAt"] = model_json::dateTimeText(lastSyncAt);
  return map;
}

BootstrapConfig BootstrapConfig::fromJson(const tk::Json& map) {
  BootstrapConfig config;
  config.authCapabilities = AuthCapabilities::fromJson(memberOrNull(map, "authCapabilities"));
  config.supportInfo = SupportInfo::fromJson(memberOrNull(map, "supportInfo"));
  config.lastSyncAt = model_json::dateTimeAtOr(map, "lastSyncAt", QDateTime::currentDateTime());
  return config;
}

BootstrapConfig BootstrapConfig::defaults() {
  BootstrapConfig config;
  // The other members already hold their defaults from their declarations; a default QDateTime is
  // invalid, so the time is set here.
  config.lastSyncAt = QDateTime::currentDateTime();
  return config;
}
