/*
 * Holds the rules for the form fields, each given as an empty text, an invalid text and a test
 * that check() applies in that order.
 */
#include "pages/login/login_validators.h"

#include <QRegularExpression>

namespace login_validators {

namespace {

// Trims first, so a value of spaces counts as empty and the test never sees outer blanks. The
// messages are UTF-8 literals.
std::optional<QString> check(const QString& value, const char* empty, const char* invalid,
                             const std::function<bool(const QString&)>& valid) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return QString::fromUtf8(empty);
  if (!valid(trimmed)) return QString::fromUtf8(invalid);
  return std::nullopt;
}

// hasMatch() also accepts a match inside the text, so a pattern for the whole value needs its own
// ^ and $.
bool matches(const QString& text, const char* pattern) {
  return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

// Counts after trimming: " abc12 " has 5 characters left and fails.
bool longEnough(const QString& text) { return text.size() >= 6; }

}  // namespace

// A 1 and ten more digits: "12345678901" passes, "23456789012" and a number with spaces inside do
// not.
std::optional<QString> phone(const QString& value) {
  return check(value, "请输入手机号码", "请输入有效的中国大陆手机号",
               [](const QString& t) { return matches(t, "^1[0-9]{10}$"); });
}

std::optional<QString> signInCode(const QString& value) {
  return check(value, "请输入验证码", "请输入有效验证码", [](const QString& t) { return matches(t, "^[0-9]{4,6}$"); });
}

std::optional<QString> password(const QString& value) { return check(value, "请输入密码", "密码至少 6 位", longEnough); }

std::optional<QString> resetCode(const QString& value) {
  return check(value, "请输入短信验证码", "请输入有效验证码",
               [](const QString& t) { return matches(t, "^[0-9]{4,6}$"); });
}

std::optional<QString> newPassword(const QString& value) {
  return check(value, "请输入新密码", "密码至少 6 位", longEnough);
}

// Both sides are compared trimmed, so outer spaces in either field make no difference.
std::optional<QString> confirmation(const QString& value, const QString& newPasswordValue) {
  return check(value, "请再次输入新密码", "两次输入的新密码不一致",
               [&](const QString& t) { return t == newPasswordValue.trimmed(); });
}

}  // namespace login_validators
