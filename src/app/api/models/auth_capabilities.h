#pragma once

#include "toolkit/json/json.h"

// The ways of signing in and binding that the server offers.
struct AuthCapabilities {
  bool smsLoginEnabled = true;
  bool passwordLoginEnabled = true;
  bool emailLoginEnabled = false;
  bool wechatLoginEnabled = false;
  bool wechatBindEnabled = false;
  bool emailBindEnabled = true;

  tk::Json toJson() const;
  // A missing map or key takes the defaults above.
  static AuthCapabilities fromJson(const tk::Json& map);

  bool operator==(const AuthCapabilities&) const = default;
};
