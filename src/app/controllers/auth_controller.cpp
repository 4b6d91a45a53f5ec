/*
 * Owns the sign-in state: the session, the current account id and the offline flag, mirrored in
 * local storage and, for the profile, in AccountController. Start-up restores the stored state and
 * then tries to go online in the background. Sign-in and token refresh both end in
 * _applySignInResultAsync, which updates memory and storage together. Logout, deletion and an
 * expired session empty the storage first and then call _signOutLocally. A network failure marks
 * the app offline but keeps the session; a refused refresh removes it.
 */
#include "controllers/auth_controller.h"

#include "api/account_api.h"
#include "api/http/http_client.h"
#include "controllers/account_controller.h"
#include "controllers/guest_study_migration_dialog.h"
#include "controllers/study_controller.h"
#include "database/models/study_set.h"
#include "middlewares/local_storage.h"
#include "services/diagnostics/client_exception_monitor_service.h"
#include "services/diagnostics/crash_reporter_service.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "base/user_notice.h"

#include <QDebug>

namespace {

// Null when the type is not registered, so the controllers used here are optional and each use is
// guarded.
template <typename T>
std::shared_ptr<T> registered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// Takes a pointer to member so that one helper serves each time field of the session; without a
// session it gives an empty string for the log.
QString isoText(const std::optional<AccountSession>& session, QDateTime AccountSession::*field) {
  return session ? ((*session).*field).toString(Qt::ISODateWithMs) : QString();
}

QString describe(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// The registered AuthController is the provider; without one the result is null, and the two
// functions below answer as for a signed-out user.
std::shared_ptr<AccountSessionProvider> AccountSessionProvider::current() { return registered<AuthController>(); }

QString AccountSessionProvider::currentAccountIdOrGuest() {
  const auto provider = current();
  return provider ? provider->accountId() : StudySet::guestOwnerId;
}

bool AccountSessionProvider::isSignedIn() {
  const auto provider = current();
  return provider && provider->hasSession();
}

bool AuthController::hasSession() const { return session.value().has_value(); }

QString AuthController::accountId() const { return currentAccountId.value(); }

QString AuthController::accessToken() const {
  return session.value() ? session.value()->accessToken : QString();
}

// Matches the wording of the message: one phrase says the login state is no longer valid, the
// other asks to sign in again. If that wording changes, only the status and business codes still
// reveal an expired session.
bool AuthController::_isSessionExpiredMessage(const QString& text) {
  return text.contains(QStringLiteral("登录态已失效")) || text.contains(QStringLiteral("重新登录"));
}

QCoro::Task<> AuthController::initializeAsync(bool refreshBootstrap) {
  const auto keepAlive = weak_from_this().lock();
  co_await _restoreCachedStateAsync();
  // Detached so that start-up waits for local storage only, not for the network.
  if (refreshBootstrap) tk::detach(recoverOnlineStateAsync(), QStringLiteral("the online recovery at start-up"));
}

QCoro::Task<> AuthController::_restoreCachedStateAsync() {
  const auto storedSession = co_await LocalStorage::getSessionAsync();
  const auto storedProfile = co_await LocalStorage::getProfileSnapshotAsync();
  const auto storedConfig = co_await LocalStorage::getBootstrapConfigAsync();
  // Applied before the session test, so the stored configuration is used for signed-out users as
  // well.
  if (storedConfig) bootstrapConfig.set(*storedConfig);
  // Session and profile are accepted only together, because the account id comes from the profile.
  // An expired session is passed over here but not deleted from storage.
  if (!storedSession || !storedProfile || storedSession->isExpired()) co_return;
  session.set(storedSession);
  currentAccountId.set(storedProfile->accountId);
  if (const auto account = registered<AccountController>()) account->applyProfileSnapshot(*storedProfile);
}

QCoro::Task<bool> AuthController::refreshSessionAsync() {
  // Callers come through _refreshFlight; calling _refreshSessionInternalAsync directly would
  // bypass it.
  co_return co_await _refreshFlight.run([this] { return _refreshSessionInternalAsync(); });
}

// Ends in one of four ways: new tokens are applied and true is returned; a network failure
// switches to offline mode and keeps the session; a refusal clears the session; any other failure
// returns false and changes nothing.
QCoro::Task<bool> AuthController::_refreshSessionInternalAsync() {
  const auto keepAlive = weak_from_this().lock();
  // The stored session is the fallback, so a refresh can also be tried when none has been loaded
  // into memory.
  const std::optional<AccountSession> current = session.value() ? session.value() : co_await LocalStorage::getSessionAsync();
  if (!current || current->refreshToken.isEmpty()) co_return false;
  const QString phone = (co_await LocalStorage::getPhoneAsync()).value_or(QString());
  qDebug().noquote() << QStringLiteral("AuthController: 开始 refreshSession，deviceId=%1, accessTokenExpiresAt=%2, "
                                       "sessionExpiresAt=%3")
                            .arg(current->deviceId, isoText(current, &AccountSession::accessTokenExpiresAt),
                                 isoText(current, &AccountSession::sessionExpiresAt));
  // These two carry the outcome out of the handlers, since the clean-up below has to be awaited
  // and co_await is not allowed inside a catch block.
  std::optional<QString> failureText;
  bool networkFailure = false;
  try {
    SignInResult result =
        co_await AccountApi::refreshSessionAsync(current->refreshToken, current->deviceId, current->deviceType, phone);
    // A refresh answer carries no profile: the account stays the stored one.
    if (result.isSuccess && result.profile && result.profile->accountId.isEmpty()) {
      if (const auto stored = co_await LocalStorage::getProfileSnapshotAsync()) result.profile = stored;
    }
    if (result.isSuccess && result.session) {
      // The two false arguments skip the guest migration prompt and the reload of the study sets,
      // as a refresh continues the same account.
      co_await _applySignInResultAsync(result, false, false);
      qDebug().noquote() << QStringLiteral("AuthController: refreshSession 成功，新的 accessTokenExpiresAt=%1, "
                                           "sessionExpiresAt=%2")
                                .arg(isoText(result.session, &AccountSession::accessTokenExpiresAt),
                                     isoText(result.session, &AccountSession::sessionExpiresAt));
      co_return true;
    }
    // An unsuccessful answer clears the session only if it has one of these codes or an expiry
    // message. Anything else returns false and leaves the session for a later attempt.
    const bool refused = result.businessCode == 1001 || result.businessCode == 1002;
    if (!refused && !_isSessionExpiredMessage(result.message)) co_return false;
    failureText = result.message;
  } catch (const ApiRequestException& error) {
    // The refresh request itself refused as unauthenticated: the refresh
    // token is dead whatever the wording, and keeping it would cost every
    // later request a 401 and a failed refresh.
    const bool refused = error.statusCode() == 401 || error.statusCode() == 403 || error.businessCode() == 1001 ||
                         error.businessCode() == 1002;
    const QString text = HttpClient::errorMessage(error);
    if (refused || _isSessionExpiredMessage(text)) failureText = describe(error);
  } catch (const std::exception& error) {
    networkFailure = HttpClient::isNetworkException(error);
    if (networkFailure) {
      qDebug().noquote() << QStringLiteral("AuthController: refreshSession 网络失败，切换离线模式。error=") +
                                describe(error);
    } else if (_isSessionExpiredMessage(HttpClient::errorMessage(error))) {
      failureText = describe(error);
    }
  }
  // Checked before failureText: being unreachable says nothing about the token, so the session is
  // kept.
  if (networkFailure) {
    markOfflineMode();
    co_return false;
  }
  if (failureText) {
    qDebug().noquote() << QStringLiteral("AuthController: refreshSession 判定登录态失效，准备清理本地会话。error=") +
                              *failureText;
    co_await _clearExpiredSessionAsync();
  }
  co_return false;
}

// True means that a usable access token is at hand, either unchanged or just refreshed. False
// means that there is no session or that the refresh failed.
QCoro::Task<bool> AuthController::ensureFreshAccessTokenAsync(QString reason) {
  const std::optional<AccountSession> current = session.value() ? session.value() : co_await LocalStorage::getSessionAsync();
  if (!current) co_return false;
  if (!current->accessToken.isEmpty() && !current->willAccessTokenExpireSoon()) co_return true;
  qDebug().noquote() << (current->accessToken.isEmpty() ? QStringLiteral("AuthController: accessToken 为空，开始刷新。reason=")
                                                        : QStringLiteral("AuthController: accessToken 即将过期，开始刷新。reason=")) +
                            reason;
  co_return co_await refreshSessionAsync();
}

// Goes through _recoveryFlight, for the start-up call as well as for protected actions.
QCoro::Task<bool> AuthController::recoverOnlineStateAsync() {
  co_return co_await _recoveryFlight.run([this] { return _recoverOnlineStateInternalAsync(); });
}

QCoro::Task<bool> AuthController::_recoverOnlineStateInternalAsync() {
  const auto keepAlive = weak_from_this().lock();
  isRecovering.set(true);
  bool recovered = false;
  try {
    const BootstrapConfig config = co_await AccountApi::fetchBootstrapAsync();
    bootstrapConfig.set(config);
    co_await LocalStorage::saveBootstrapConfigAsync(config);
    // Runs only after the configuration has been fetched and saved; an exception in either step
    // leaves recovered false.
    clearOfflineMode();
    recovered = true;
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("AuthController: 获取启动配置失败。error=") + describe(error);
  }
  // Only a signed-in user is marked offline. Without a session the flag becomes false, so
  // ensureOnlineForProtectedActionAsync lets a guest pass without a warning.
  if (!recovered) isOffline.set(session.value().has_value());
  isRecovering.set(false);
  co_return recovered;
}

// Costs nothing while online. When offline, it makes one recovery attempt and shows the warning
// only if that fails.
QCoro::Task<bool> AuthController::ensureOnlineForProtectedActionAsync(QString warning) {
  if (!isOffline.value()) co_return true;
  if (co_await recoverOnlineStateAsync()) co_return true;
  UserNotice::warn(warning);
  co_return false;
}

QCoro::Task<SignInResult> AuthController::signInWithPasswordAsync(EDeviceType deviceType, QString password,
                                                                  QString phone) {
  // The lambda captures copies, and _signInAsync supplies the device id once it is known. Note
  // that the password call takes the device id before the device type, while the SMS call below
  // takes them the other way round.
  co_return co_await _signInAsync(
      [=](QString deviceId) {
        return AccountApi::signInWithPasswordAsync(phone, password, deviceId, deviceTypeName(deviceType));
      },
      QStringLiteral("账号或密码错误"));
}

QCoro::Task<SignInResult> AuthController::signInWithSmsAsync(EDeviceType deviceType, QString phone, QString smsCode) {
  co_return co_await _signInAsync(
      [=](QString deviceId) {
        return AccountApi::signInWithCodeAsync(phone, smsCode, deviceTypeName(deviceType), deviceId);
      },
      QStringLiteral("登录失败，请稍后重试"));
}

// Shared path of both sign-in methods. Errors of the request come back as an unsuccessful result
// with a message for the user, whereas a failure to obtain the device id is raised.
QCoro::Task<SignInResult> AuthController::_signInAsync(SignInCall call, QString fallback) {
  const auto keepAlive = weak_from_this().lock();
  // A second press would send a second sign-in and could open a second
  // migration dialog.
  if (isSigningIn.value()) co_return SignInResult{.isSuccess = false, .message = QStringLiteral("正在登录，请稍候")};
  isSigningIn.set(true);
  QString deviceId;
  try {
    deviceId = co_await _ensureDeviceIdAsync();
  } catch (...) {
    // The flag is released before rethrowing; otherwise each later attempt would be answered as
    // already in progress.
    isSigningIn.set(false);
    throw;
  }
  SignInResult result;
  try {
    // The account id lookup is inside the try block as well, so its network errors are turned into
    // results like those of the sign-in call.
    result = co_await _withAccountId(co_await call(deviceId));
  } catch (const std::exception& error) {
    if (HttpClient::isNetworkException(error)) {
      markOfflineMode();
      result = {.isSuccess = false,
                .message = HttpClient::errorMessage(error, QStringLiteral("当前设备未联网，请联网完成身份验证"))};
    } else {
      result = {.isSuccess = false, .message = HttpClient::errorMessage(error, fallback)};
    }
  }
  // isSigningIn stays set through this step, which includes the migration dialog, so a second
  // sign-in is turned away until the user has answered.
  if (result.isSuccess) co_await _applySignInResultAsync(result, true);
  isSigningIn.set(false);
  co_return result;
}

// An account without an id would own the study sets every signed-out user
// sees; the profile endpoint is asked with the new token before giving up.
QCoro::Task<SignInResult> AuthController::_withAccountId(SignInResult result) {
  if (!result.isSuccess || !result.profile || !result.profile->accountId.isEmpty()) co_return result;
  // The new token is passed explicitly because the session is not yet applied: that happens only
  // after this check succeeds.
  const AccountProfile fetched = co_await AccountApi::fetchProfileAsync(result.session->accessToken);
  if (fetched.accountId.isEmpty()) co_return SignInResult{.isSuccess = false, .message = QStringLiteral("登录失败")};
  result.profile = fetched;
  co_return result;
}

// Memory is updated first, then storage, then the study sets are reloaded, and the migration
// prompt comes last. Without both a session and a profile nothing is changed.
QCoro::Task<> AuthController::_applySignInResultAsync(SignInResult result, bool promptGuestMigration,
                                                      bool refreshStudySets) {
  if (!result.session || !result.profile) co_return;
  const AccountProfile profile = *result.profile;
  session.set(result.session);
  // Without a stored profile a refresh knows no account id: the account
  // stays the one signed in.
  if (!profile.accountId.isEmpty()) currentAccountId.set(profile.accountId);
  co_await LocalStorage::saveSessionAsync(*result.session);
  // An empty id leaves the stored profile, phone and AccountController as they are, instead of
  // overwriting them with a blank account.
  if (!profile.accountId.isEmpty()) {
    co_await LocalStorage::saveProfileSnapshotAsync(profile);
    co_await LocalStorage::savePhoneAsync(profile.phone);
    co_await LocalStorage::saveProfileByPhoneAsync(profile.phone, profile);
    if (const auto account = registered<AccountController>()) account->applyProfileSnapshot(profile);
  }
  clearOfflineMode();
  if (refreshStudySets) co_await _refreshStudySetsAsync();
  // Detached, so the sign-in does not wait for either report.
  tk::detach(CrashReporterService::instance().setUserIdAsync(profile.userId), QStringLiteral("the crash user id"));
  tk::detach(ClientExceptionMonitorService::instance().flushPendingAppLaunchIfPossibleAsync(),
             QStringLiteral("the deferred launch report"));
  // Uses currentAccountId and not the profile's id, which may be empty here.
  if (promptGuestMigration) co_await _promptGuestStudyMigrationIfNeededAsync(currentAccountId.value());
}

QCoro::Task<> AuthController::_promptGuestStudyMigrationIfNeededAsync(QString accountId) {
  const auto studies = registered<StudyController>();
  if (!studies) co_return;
  const GuestStudyMigrationPreview preview = co_await studies->buildGuestMigrationPreviewAsync();
  // No guest sets, no dialog.
  if (preview.studySetCount == 0) co_return;
  switch (co_await GuestStudyMigrationDialog::askAsync(preview)) {
    case GuestStudyMigrationDialog::Action::migrate:
      co_await studies->migrateGuestStudySetsToAccountAsync(accountId);
      UserNotice::success(QStringLiteral("游客学习集已迁移到当前账号"));
      break;
    case GuestStudyMigrationDialog::Action::remove:
      co_await studies->deleteGuestStudySetsAsync();
      // Reloads so that the list no longer shows the deleted sets.
      co_await _refreshStudySetsAsync();
      UserNotice::success(QStringLiteral("游客学习集已从当前设备删除"));
      break;
    // Nothing is changed or remembered, so the next sign-in asks again while guest sets remain.
    case GuestStudyMigrationDialog::Action::keep: break;
  }
}

QCoro::Task<> AuthController::_refreshStudySetsAsync() {
  if (const auto studies = registered<StudyController>()) co_await studies->reloadForCurrentAccountAsync();
}

// Resets memory only; callers clear local storage themselves. The account id becomes the guest
// owner's, so a reload that follows runs for the guest.
void AuthController::_signOutLocally() {
  session.set(std::nullopt);
  currentAccountId.set(StudySet::guestOwnerId);
  if (const auto account = registered<AccountController>()) account->clearProfileSnapshot();
}

// The server is told first, while the session still exists. Its failure is only logged, so signing
// out also works offline.
QCoro::Task<> AuthController::logoutAsync() {
  const auto keepAlive = weak_from_this().lock();
  if (const auto current = session.value()) {
    try {
      co_await AccountApi::logoutAsync(current->deviceId);
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("AuthController: 退出登录通知服务器失败。error=") + describe(error);
    }
  }
  co_await LocalStorage::clearCurrentAccountStateAsync();
  clearOfflineMode();
  tk::detach(CrashReporterService::instance().clearUserAsync(), QStringLiteral("clearing the crash user"));
  // Must come before the reload, which works on the current account.
  _signOutLocally();
  co_await _refreshStudySetsAsync();
}

// The server is not told of a logout here, as the account is already deleted. Unlike logoutAsync,
// this also removes the profile filed under the phone number, which is why the caller has to pass
// the phone.
QCoro::Task<> AuthController::clearAfterDeletionAsync(QString accountId, QString phone) {
  const auto keepAlive = weak_from_this().lock();
  Q_UNUSED(accountId);
  co_await LocalStorage::clearCurrentAccountStateAsync();
  co_await LocalStorage::removeStoredProfileAsync(phone);
  tk::detach(CrashReporterService::instance().clearUserAsync(), QStringLiteral("clearing the crash user"));
  clearOfflineMode();
  _signOutLocally();
  co_await _refreshStudySetsAsync();
}

QCoro::Task<> AuthController::_clearExpiredSessionAsync() {
  // Read before the clearing below, since the log line needs the session's device id and expiry
  // times.
  const std::optional<AccountSession> current = session.value() ? session.value() : co_await LocalStorage::getSessionAsync();
  qDebug().noquote() << QStringLiteral("AuthController: 清理已失效登录态。deviceId=%1, accessTokenExpiresAt=%2, "
                                       "sessionExpiresAt=%3")
                            .arg(current ? current->deviceId : QString(),
                                 isoText(current, &AccountSession::accessTokenExpiresAt),
                                 isoText(current, &AccountSession::sessionExpiresAt));
  // Storage goes first: refreshSessionAsync falls back to the stored session, so one left behind
  // would be tried again.
  co_await LocalStorage::clearCurrentAccountStateAsync();
  _signOutLocally();
}

QCoro::Task<QString> AuthController::_ensureDeviceIdAsync() { co_return co_await LocalStorage::ensureDeviceIdAsync(); }
