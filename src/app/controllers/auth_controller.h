#pragma once

#include <QString>
#include <optional>

#include "api/models/account_session.h"
#include "toolkit/rx/rx.h"

// The signed-in account as the rest of the application sees it: the
// session, none while signed out, and the account id, "guest_local" then.
// The account subsystem registers and drives it; code that finds none
// registered treats the user as signed out.
class AuthController {
 public:
  virtual ~AuthController() = default;

  tk::Rx<std::optional<AccountSession>> session;
  tk::Rx<QString> currentAccountId{QStringLiteral("guest_local")};

  // The registered controller's account id; "guest_local" without one.
  static QString currentAccountIdOrGuest();
  // A controller is registered and holds a session.
  static bool isSignedIn();
};
