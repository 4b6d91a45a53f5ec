#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// The signed-in session: the tokens and the moments they expire.
struct AccountSession {
  QString accessToken;
  QString refreshToken;
  QString deviceId;
  QString deviceType;
  QDateTime accessTokenExpiresAt;
  QDateTime sessionExpiresAt;
  QDateTime lastSyncAt;

  // The seven fields in this order, dates as ISO 8601 text.
  tk::Json toJson() const;
  // Lenient: missing texts are empty; a missing access-token expiry is the
  // epoch (so the token counts as expired), other missing or unreadable
  // dates are now.
  static AccountSession fromJson(const tk::Json& map);

  // The access token expires within five minutes, or has expired.
  bool willAccessTokenExpireSoon(const QDateTime& now = QDateTime::currentDateTime()) const;
  bool isExpired(const QDateTime& now = QDateTime::currentDateTime()) const;

  bool operator==(const AccountSession&) const = default;
};
