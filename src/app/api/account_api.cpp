/*
 * Turns each account operation into one HTTP request under a common prefix and its JSON answer
 * into a typed result. The two sign-ins and the session refresh share one parser, which reports a
 * business failure as an unsuccessful result instead of raising. Profile calls and password
 * changes check the envelope first and raise when it is unsuccessful. No state is kept between
 * calls, and the coroutines take their arguments by value, so these outlive the caller's own
 * variables while a request is suspended.
 */
#include "api/account_api.h"

#include "api/http/http_client.h"
#include "api/models/model_json.h"

#include <QUuid>

namespace {

const QString kPrefix = QStringLiteral("/app-api/v1");

// Builds a flat body whose values are all strings, converted to UTF-8. A key given twice keeps its
// last value, and a number or boolean needs a body built another way.
tk::Json object(std::initializer_list<std::pair<const char*, QString>> entries) {
  tk::Json map = tk::Json::object();
  for (const auto& [key, value] : entries) map[key] = value.toStdString();
  return map;
}

AccountProfile profileOf(const tk::Json& answer) {
  // The check comes before unwrapping, so that a failed answer raises instead of being read as a
  // profile.
  HttpClient::ensureBusinessSuccess(answer);
  return AccountProfile::fromJson(HttpClient::unwrapData(answer));
}

}  // namespace

// The phone and device arguments do not affect whether the sign-in succeeded; they only fill in
// what a successful answer leaves out.
SignInResult AccountApi::_parseSignInResponse(const tk::Json& answer, const QString& phone, const QString& deviceId,
                                              const QString& deviceType) {
  // An answer that is no object has no envelope to judge, so it raises, unlike a business failure,
  // which is returned.
  if (!answer.is_object()) throw tk::JsonError("the sign-in answer is not a JSON object");
  if (!HttpClient::isBusinessSuccess(answer)) {
    // The code may be absent; a null pointer then tells _parseBusinessCode so, and the iterator is
    // never dereferenced at the end.
    const auto code = answer.find("code");
    return {.isSuccess = false,
            .message = model_json::textOr(answer, "message", QStringLiteral("登录失败")),
            .businessCode = HttpClient::_parseBusinessCode(code == answer.end() ? nullptr : &*code)};
  }
  const tk::Json data = HttpClient::unwrapData(answer);
  // Read once, so that both fallback expiries below count from the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  AccountSession session;
  session.accessToken = model_json::textOr(data, "accessToken");
  session.refreshToken = model_json::textOr(data, "refreshToken");
  session.deviceId = model_json::textOr(data, "deviceId", deviceId);
  session.deviceType = model_json::textOr(data, "deviceType", deviceType);
  const tk::Json* accessExpiry = model_json::present(data, "accessTokenExpiresAt");
  // Without an expiry from the server the access token is taken to last 7200 seconds, which is two
  // hours: a sign-in at 10:00 gives 12:00. The session's own fallback below is 2592000 seconds, or
  // 30 days.
  session.accessTokenExpiresAt =
      HttpClient::parseDateTime(accessExpiry ? *accessExpiry : tk::Json(nullptr), now.addSecs(7200));
  const tk::Json* sessionExpiry = model_json::present(data, "sessionExpiresAt");
  session.sessionExpiresAt =
      HttpClient::parseDateTime(sessionExpiry ? *sessionExpiry : tk::Json(nullptr), now.addSecs(2592000));
  // The server time is read from the whole answer, not from the unwrapped data.
  session.lastSyncAt = HttpClient::parseServerTime(answer);
  const tk::Json* profile = model_json::present(data, "profile");
  // An answer without a profile still yields one, built from nothing but the phone number the
  // caller passed.
  return {.isSuccess = true,
          .message = model_json::textOr(answer, "message", QStringLiteral("登录成功")),
          .session = session,
          .profile = AccountProfile::fromJson(profile ? *profile : object({{"phone", phone}}))};
}

QCoro::Task<SignInResult> AccountApi::signInWithPasswordAsync(QString phone, QString password, QString deviceId,
                                                              QString deviceType) {
  const tk::Json answer = co_await HttpClient::postAsync(
      kPrefix + "/auth/login/password",
      object({{"phone", phone}, {"password", password}, {"deviceId", deviceId}, {"deviceType", deviceType}}));
  co_return _parseSignInResponse(answer, phone, deviceId, deviceType);
}

// Takes the device type before the device id, the reverse of signInWithPasswordAsync. Both are
// strings, so swapped arguments would compile unnoticed.
QCoro::Task<SignInResult> AccountApi::signInWithCodeAsync(QString phone, QString smsCode, QString deviceType,
                                                          QString deviceId) {
  const tk::Json answer = co_await HttpClient::postAsync(kPrefix + "/auth/login/sms",
                                                         object({{"phone", phone},
                                                                 {"smsCode", smsCode},
                                                                 {"deviceId", deviceId},
                                                                 {"deviceType", deviceType},
                                                                 {"agreementVersion", QStringLiteral("v1")}}));
  co_return _parseSignInResponse(answer, phone, deviceId, deviceType);
}

// Only the refresh token is sent. The device and phone arguments are there for the parser, which
// uses them where the answer has gaps.
QCoro::Task<SignInResult> AccountApi::refreshSessionAsync(QString refreshToken, QString deviceId, QString deviceType,
                                                          QString phone) {
  const tk::Json answer = co_await HttpClient::postAsync(kPrefix + "/auth/refresh",
                                                         object({{"refreshToken", refreshToken}}), std::nullopt, true);
  co_return _parseSignInResponse(answer, phone, deviceId, deviceType);
}

QCoro::Task<> AccountApi::logoutAsync(QString deviceId) {
  co_await HttpClient::postAsync(kPrefix + "/auth/logout", object({{"deviceId", deviceId}}));
}

QCoro::Task<SendSmsResult> AccountApi::requestVerifyCodeAsync(QString phone, QString scene) {
  // The complete answer is handed over without a check here, so a refused request comes back as a
  // result instead of raising.
  co_return SendSmsResult::fromJson(
      co_await HttpClient::postAsync(kPrefix + "/auth/sms/send", object({{"phone", phone}, {"scene", scene}})));
}

QCoro::Task<BootstrapConfig> AccountApi::fetchBootstrapAsync() {
  const tk::Json answer = co_await HttpClient::getAsync(kPrefix + "/app/bootstrap");
  const tk::Json data = HttpClient::unwrapData(answer);
  BootstrapConfig config;
  const tk::Json* capabilities = model_json::present(data, "authCapabilities");
  // A section the server left out is passed on as JSON null, so its own fromJson decides on the
  // defaults.
  config.authCapabilities = AuthCapabilities::fromJson(capabilities ? *capabilities : tk::Json(nullptr));
  const tk::Json* support = model_json::present(data, "supportInfo");
  config.supportInfo = SupportInfo::fromJson(support ? *support : tk::Json(nullptr));
  config.lastSyncAt = HttpClient::parseServerTime(answer);
  co_return config;
}

QCoro::Task<AccountProfile> AccountApi::fetchProfileAsync(std::optional<QString> accessToken) {
  co_return profileOf(co_await HttpClient::getAsync(kPrefix + "/account/profile", std::nullopt, accessToken));
}

QCoro::Task<AccountProfile> AccountApi::updateNicknameAsync(QString nickname) {
  co_return profileOf(co_await HttpClient::patchAsync(kPrefix + "/account/profile", object({{"nickname", nickname}})));
}

QCoro::Task<AccountProfile> AccountApi::updateAvatarAsync(QString fileKey) {
  co_return profileOf(co_await HttpClient::patchAsync(kPrefix + "/account/avatar", object({{"fileKey", fileKey}})));
}

// There is no result to return: finishing without an exception is the sign of success, as in the
// two methods below.
QCoro::Task<> AccountApi::setPasswordAsync(QString password, QString smsCode) {
  HttpClient::ensureBusinessSuccess(co_await HttpClient::postAsync(
      kPrefix + "/account/password/set", object({{"password", password}, {"smsCode", smsCode}})));
}

// The SMS code comes first here but second in setPasswordAsync; the compiler cannot catch a mix-up
// between two strings.
QCoro::Task<> AccountApi::changePasswordAsync(QString smsCode, QString newPassword) {
  HttpClient::ensureBusinessSuccess(co_await HttpClient::postAsync(
      kPrefix + "/account/password/change", object({{"smsCode", smsCode}, {"newPassword", newPassword}})));
}

QCoro::Task<> AccountApi::resetPasswordAsync(QString phone, QString smsCode, QString newPassword) {
  HttpClient::ensureBusinessSuccess(
      co_await HttpClient::postAsync(kPrefix + "/account/password/reset",
                                     object({{"phone", phone}, {"smsCode", smsCode}, {"newPassword", newPassword}})));
}

QCoro::Task<DeleteAccountPreview> AccountApi::previewDeletionAsync() {
  const tk::Json answer = co_await HttpClient::postAsync(kPrefix + "/account/deletion/preview");
  HttpClient::ensureBusinessSuccess(answer);
  // The parser is given the whole answer with its envelope, not the unwrapped data as in the
  // profile calls.
  co_return DeleteAccountPreview::fromJson(answer);
}

QCoro::Task<bool> AccountApi::confirmDeletionAsync(QString smsCode) {
  const QString key = QStringLiteral("delete-account-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The code is trimmed, so spaces typed or pasted around it do not reach the server.
  const tk::Json data = HttpClient::unwrapData(co_await HttpClient::postAsync(
      kPrefix + "/account/deletion/confirm", object({{"smsCode", smsCode.trimmed()}}), key));
  const auto deleted = data.find("deleted");
  // Empty data counts as deleted. Otherwise only a boolean true does: {"deleted": false},
  // {"deleted": "true"} and data without that field all give false. The type test must precede
  // get, which would raise on a value of another type.
  co_return data.empty() || (deleted != data.end() && deleted->is_boolean() && deleted->get<bool>());
}

QCoro::Task<SupportInfo> AccountApi::fetchSupportContactAsync() {
  co_return SupportInfo::fromJson(HttpClient::unwrapData(co_await HttpClient::getAsync(kPrefix + "/support/contact")));
}
