/*
 * Converts the sign-in flags to and from JSON by walking one table of keys and member pointers.
 * Both directions share it, so a new flag needs a row here to be written and read.
 */
#include "api/models/auth_capabilities.h"

#include "api/models/model_json.h"

namespace {

// Each flag with its key, in the order of the map form.
constexpr std::pair<const char*, bool AuthCapabilities::*> kFlags[] = {
    {"smsLoginEnabled", &AuthCapabilities::smsLoginEnabled},
    {"passwordLoginEnabled", &AuthCapabilities::passwordLoginEnabled},
    {"emailLoginEnabled", &AuthCapabilities::emailLoginEnabled},
    {"wechatLoginEnabled", &AuthCapabilities::wechatLoginEnabled},
    {"wechatBindEnabled", &AuthCapabilities::wechatBindEnabled},
    {"emailBindEnabled", &AuthCapabilities::emailBindEnabled},
};

}  // namespace

tk::Json AuthCapabilities::toJson() const {
  tk::Json map = tk::Json::object();
  for (const auto& [key, flag] : kFlags) map[key] = this->*flag;
  return map;
}

AuthCapabilities AuthCapabilities::fromJson(const tk::Json& map) {
  AuthCapabilities capabilities;
  // BootstrapConfig passes null when its map has no capabilities, which leaves the declared
  // defaults, such as SMS sign-in on and email sign-in off.
  if (map.is_null()) return capabilities;
  for (const auto& [key, flag] : kFlags)
    capabilities.*flag = tk::json::optionalBooleanAt(map, key).value_or(capabilities.*flag);
  return capabilities;
}
