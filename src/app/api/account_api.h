#pragma once

#include "api/models/account_profile.h"
#include "api/models/bootstrap_config.h"
#include "api/models/delete_account_preview.h"
#include "api/models/send_sms_result.h"
#include "api/models/sign_in_result.h"
#include "api/models/support_info.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The account endpoints of the application server. Raises what HttpClient
// raises; business failures of sign-ins, refreshes and SMS requests come
// back as unsuccessful results instead.
class AccountApi {
 public:
  static QCoro::Task<SignInResult> signInWithPasswordAsync(QString phone, QString password, QString deviceId,
                                                           QString deviceType);
  static QCoro::Task<SignInResult> signInWithCodeAsync(QString phone, QString smsCode, QString deviceType,
                                                       QString deviceId);
  static QCoro::Task<SignInResult> refreshSessionAsync(QString refreshToken, QString deviceId, QString deviceType,
                                                       QString phone);
  static QCoro::Task<> logoutAsync(QString deviceId);
  static QCoro::Task<SendSmsResult> requestVerifyCodeAsync(QString phone, QString scene);
  static QCoro::Task<BootstrapConfig> fetchBootstrapAsync();
  // With accessToken, that token is sent in place of the signed-in one.
  static QCoro::Task<AccountProfile> fetchProfileAsync(std::optional<QString> accessToken = std::nullopt);
  static QCoro::Task<AccountProfile> updateNicknameAsync(QString nickname);
  static QCoro::Task<AccountProfile> updateAvatarAsync(QString fileKey);
  static QCoro::Task<> setPasswordAsync(QString password, QString smsCode);
  static QCoro::Task<> changePasswordAsync(QString smsCode, QString newPassword);
  static QCoro::Task<> resetPasswordAsync(QString phone, QString smsCode, QString newPassword);
  static QCoro::Task<DeleteAccountPreview> previewDeletionAsync();
  // The idempotency key is fresh for each confirmation: the code itself is
  // no key to put in a header.
  static QCoro::Task<bool> confirmDeletionAsync(QString smsCode);
  static QCoro::Task<SupportInfo> fetchSupportContactAsync();

  static SignInResult _parseSignInResponse(const tk::Json& answer, const QString& phone, const QString& deviceId,
                                           const QString& deviceType);
};
