#pragma once

#include <QString>

#include <optional>

// The checks of the sign-in and reset forms: nothing when valid, else the
// text under the field. Values are judged trimmed.
namespace login_validators {

std::optional<QString> phone(const QString& value);
std::optional<QString> signInCode(const QString& value);
std::optional<QString> password(const QString& value);
std::optional<QString> resetCode(const QString& value);
std::optional<QString> newPassword(const QString& value);
std::optional<QString> confirmation(const QString& value, const QString& newPassword);

}  // namespace login_validators
