/*
 * Moves an account profile between its JSON map and its fields, and makes masked forms of the
 * phone and email. Reading fills gaps from other keys or from fields already read, so the plain
 * phone and email must be set before their masks. Copying replaces the chosen fields on a fresh
 * value and leaves the source untouched.
 */
#include "api/models/account_profile.h"

#include "api/models/model_json.h"

namespace {

// The second key is read only when the first is not present, so a map holding just "id" fills both
// userId and accountId.
QString textOfEither(const tk::Json& map, const char* key, const char* otherKey) {
  return model_json::present(map, key) ? model_json::textOr(map, key) : model_json::textOr(map, otherKey);
}

// An eleven-digit 13812345678 becomes 138****5678. Below seven characters the first three and last
// four would overlap, so the text is returned as it is.
QString maskPhone(const QString& phone) {
  if (phone.size() < 7) return phone;
  return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

// The name "alice" becomes "al***@" plus the domain, while "al" becomes "a***@", so a name of two
// letters is not shown whole.
QString maskEmail(const QString& email) {
  if (!email.contains(u'@')) return email;
  const QStringList pieces = email.split(u'@');
  const QString& name = pieces.first();
  const QString prefix = name.size() > 2 ? name.left(2) : name.left(1);
  return prefix + QStringLiteral("***@") + pieces.last();
}

}  // namespace

tk::Json AccountProfile::toJson() const {
  tk::Json map = tk::Json::object();
  map["userId"] = userId.toStdString();
  map["accountId"] = accountId.toStdString();
  map["nickname"] = nickname.toStdString();
  map["avatarUrl"] = avatarUrl.toStdString();
  map["phone"] = phone.toStdString();
  map["phoneMasked"] = phoneMasked.toStdString();
  map["phoneVerified"] = phoneVerified;
  map["email"] = email.toStdString();
  map["emailMasked"] = emailMasked.toStdString();
  map["emailVerified"] = emailVerified;
  map["hasPassword"] = hasPassword;
  map["wechatBound"] = wechatBound;
  map["createdAt"] = model_json::dateTimeText(createdAt);
  return map;
}

AccountProfile AccountProfile::fromJson(const tk::Json& map) {
  AccountProfile profile;
  profile.userId = textOfEither(map, "userId", "id");
  profile.accountId = textOfEither(map, "accountId", "id");
  profile.nickname = textOfEither(map, "nickname", "userName");
  profile.avatarUrl = model_json::textOr(map, "avatarUrl");
  profile.phone = model_json::textOr(map, "phone");
  profile.phoneMasked = model_json::textOr(map, "phoneMasked", maskPhone(profile.phone));
  // Without an explicit flag, a phone present in the map counts as verified; the email flag has no
  // such inference.
  profile.phoneVerified =
      tk::json::optionalBooleanAt(map, "phoneVerified").value_or(model_json::present(map, "phone") != nullptr);
  profile.email = model_json::textOr(map, "email");
  profile.emailMasked = model_json::textOr(map, "emailMasked", maskEmail(profile.email));
  profile.emailVerified = tk::json::optionalBooleanAt(map, "emailVerified").value_or(false);
  profile.hasPassword = tk::json::optionalBooleanAt(map, "hasPassword").value_or(false);
  profile.wechatBound = tk::json::optionalBooleanAt(map, "wechatBound").value_or(false);
  profile.createdAt = model_json::dateTimeAtOr(map, "createdAt", QDateTime::currentDateTime());
  return profile;
}

// An unset change keeps the current value, whereas a set but empty text overwrites it, which is
// how an avatar is cleared.
AccountProfile AccountProfile::copyWith(const Changes& changes) const {
  AccountProfile copy = *this;
  if (changes.nickname) copy.nickname = *changes.nickname;
  if (changes.avatarUrl) copy.avatarUrl = *changes.avatarUrl;
  if (changes.hasPassword) copy.hasPassword = *changes.hasPassword;
  return copy;
}
