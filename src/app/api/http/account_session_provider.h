#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

// What the code under the controllers needs of the signed-in state: the
// session's access token, kept fresh, and whose account it is. The
// application's AuthController is the provider; code that finds none
// registered treats the user as signed out.
class AccountSessionProvider {
 public:
  virtual ~AccountSessionProvider() = default;

  // The registered provider, or none. Defined beside the provider, which
  // owns the registration.
  static std::shared_ptr<AccountSessionProvider> current();
  // A provider is registered and holds a session.
  static bool isSignedIn();
  // The registered provider's account id; "guest_local" without one.
  static QString currentAccountIdOrGuest();

  virtual bool hasSession() const = 0;
  // The account id, "guest_local" while signed out.
  virtual QString accountId() const = 0;
  // Empty without a session.
  virtual QString accessToken() const = 0;
  virtual QCoro::Task<bool> refreshSessionAsync() = 0;
  virtual QCoro::Task<bool> ensureFreshAccessTokenAsync(QString reason) = 0;
};
