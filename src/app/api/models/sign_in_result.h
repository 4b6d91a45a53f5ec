#pragma once

#include "api/models/account_profile.h"
#include "api/models/account_session.h"
#include "toolkit/json/json.h"

#include <optional>

// The outcome of a sign-in or a session refresh. A successful one carries
// both a session and a profile.
struct SignInResult {
  bool isSuccess = false;
  QString message;
  std::optional<AccountSession> session;
  std::optional<AccountProfile> profile;
  // The envelope's code of a business failure; a refused refresh token is
  // known by it whatever the message says. Not part of the map form.
  std::optional<int> businessCode;

  // {"isSuccess", "message", "session", "profile"}, the last two null when
  // absent.
  tk::Json toJson() const;
};
