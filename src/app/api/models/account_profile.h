#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The account's profile as the server last gave it.
struct AccountProfile {
  QString userId;
  QString accountId;
  QString nickname;
  QString avatarUrl;
  QString phone;
  QString phoneMasked;
  bool phoneVerified = false;
  QString email;
  QString emailMasked;
  bool emailVerified = false;
  bool hasPassword = false;
  bool wechatBound = false;
  QDateTime createdAt;

  // The thirteen fields in this order, createdAt as ISO 8601 text.
  tk::Json toJson() const;
  // Lenient: fallback keys ("id", "userName"), masked forms made from the
  // plain ones when missing, createdAt now when missing or unreadable.
  static AccountProfile fromJson(const tk::Json& map);

  struct Changes {
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;
    std::optional<bool> hasPassword;
  };
  AccountProfile copyWith(const Changes& changes) const;

  bool operator==(const AccountProfile&) const = default;
};
