#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "api/http/account_session_provider.h"
#include "api/models/account_session.h"
#include "api/models/bootstrap_config.h"
#include "api/models/sign_in_result.h"
#include "middlewares/e_device_type.h"
#include "toolkit/async/single_flight.h"
#include "toolkit/rx/rx.h"

// The signed-in state of the application: the session, none while signed
// out, the account id ("guest_local" then), the server's bootstrap
// configuration and the offline mode. It restores the stored session at
// start-up, refreshes it one refresh at a time, signs in and out, and clears
// the state when the server declares the session dead. Code that finds no
// controller registered treats the user as signed out.
class AuthController : public std::enable_shared_from_this<AuthController>, public AccountSessionProvider {
 public:
  tk::Rx<std::optional<AccountSession>> session;
  tk::Rx<QString> currentAccountId{QStringLiteral("guest_local")};
  tk::Rx<BootstrapConfig> bootstrapConfig{BootstrapConfig::defaults()};
  tk::Rx<bool> isOffline{false};
  tk::Rx<bool> isRecovering{false};
  tk::Rx<bool> isSigningIn{false};

  bool hasSession() const override;
  QString accountId() const override;
  QString accessToken() const override;

  QCoro::Task<> initializeAsync(bool refreshBootstrap);
  QCoro::Task<bool> refreshSessionAsync() override;
  QCoro::Task<bool> ensureFreshAccessTokenAsync(QString reason) override;
  QCoro::Task<bool> recoverOnlineStateAsync();
  QCoro::Task<bool> ensureOnlineForProtectedActionAsync(QString warning);
  void markOfflineMode() { isOffline.set(true); }
  void clearOfflineMode() { isOffline.set(false); }

  // A press while a sign-in runs gives an unsuccessful result at once.
  QCoro::Task<SignInResult> signInWithPasswordAsync(EDeviceType deviceType, QString password, QString phone);
  QCoro::Task<SignInResult> signInWithSmsAsync(EDeviceType deviceType, QString phone, QString smsCode);
  QCoro::Task<> logoutAsync();
  QCoro::Task<> clearAfterDeletionAsync(QString accountId, QString phone);

  static bool _isSessionExpiredMessage(const QString& text);

 private:
  using SignInCall = std::function<QCoro::Task<SignInResult>(QString deviceId)>;

  QCoro::Task<> _restoreCachedStateAsync();
  QCoro::Task<bool> _refreshSessionInternalAsync();
  QCoro::Task<bool> _recoverOnlineStateInternalAsync();
  QCoro::Task<SignInResult> _signInAsync(SignInCall call, QString fallback);
  QCoro::Task<SignInResult> _withAccountId(SignInResult result);
  QCoro::Task<> _applySignInResultAsync(SignInResult result, bool promptGuestMigration, bool refreshStudySets = true);
  QCoro::Task<> _promptGuestStudyMigrationIfNeededAsync(QString accountId);
  QCoro::Task<> _refreshStudySetsAsync();
  QCoro::Task<> _clearExpiredSessionAsync();
  QCoro::Task<QString> _ensureDeviceIdAsync();
  void _signOutLocally();

  tk::SingleFlight<bool> _refreshFlight;
  tk::SingleFlight<bool> _recoveryFlight;
};
