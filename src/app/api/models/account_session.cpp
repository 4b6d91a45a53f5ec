/*
 * Stores and restores a sign-in session as JSON and answers whether its tokens are still usable at
 * a given moment. Dates that cannot be read get fallbacks that lean towards expiry, so a damaged
 * map leads to renewal and not to trust in an old token.
 */
#include "api/models/account_session.h"

#include "api/models/model_json.h"

namespace {

// Missing and empty values both give the epoch; text that cannot be read gives now, which
// willAccessTokenExpireSoon also reports as expiring.
QDateTime accessTokenExpiry(const tk::Json& map, const QDateTime& now) {
  const tk::Json* value = model_json::present(map, "accessTokenExpiresAt");
  if (!value || (value->is_string() && value->get_ref<const std::string&>().empty())) {
    return QDateTime::fromMSecsSinceEpoch(0);
  }
  return model_json::dateTimeOr(*value, now);
}

}  // namespace

tk::Json AccountSession::toJson() const {
  tk::Json map = tk::Json::object();
  map["accessToken"] = accessToken.toStdString();
  map["refreshToken"] = refreshToken.toStdString();
  map["deviceId"] = deviceId.toStdString();
  map["deviceType"] = deviceType.toStdString();
  map["accessTokenExpiresAt"] = model_json::dateTimeText(accessTokenExpiresAt);
  map["sessionExpiresAt"] = model_json::dateTimeText(sessionExpiresAt);
  map["lastSyncAt"] = model_json::dateTimeText(lastSyncAt);
  return map;
}

AccountSession AccountSession::fromJson(const tk::Json& map) {
  // One reading of the clock serves all the fallbacks, so dates missing together come out equal.
  const QDateTime now = QDateTime::currentDateTime();
  AccountSession session;
  session.accessToken = model_json::textOr(map, "accessToken");
  session.refreshToken = model_json::textOr(map, "refreshToken");
  session.deviceId = model_json::textOr(map, "deviceId");
  session.deviceType = model_json::textOr(map, "deviceType");
  session.accessTokenExpiresAt = accessTokenExpiry(map, now);
  session.sessionExpiresAt = model_json::dateTimeAtOr(map, "sessionExpiresAt", now);
  session.lastSyncAt = model_json::dateTimeAtOr(map, "lastSyncAt", now);
  return session;
}

bool AccountSession::willAccessTokenExpireSoon(const QDateTime& now) const {
  // The comparison is strict: with expiry at 12:05:00 the answer is false at 12:00:00 and true one
  // second later.
  return now.addSecs(300) > accessTokenExpiresAt;
}

bool AccountSession::isExpired(const QDateTime& now) const { return now > sessionExpiresAt; }
