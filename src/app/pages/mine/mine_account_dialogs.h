#pragma once

#include "api/models/account_profile.h"
#include "api/models/delete_account_preview.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

// The account tab's dialogs; each answers nothing when cancelled.
namespace mine_account_dialogs {

struct PasswordAnswer {
  QString smsCode;
  QString newPassword;
};

QCoro::Task<std::optional<QString>> askNicknameAsync(QString current, QWidget* over);
QCoro::Task<std::optional<PasswordAnswer>> askPasswordAsync(AccountProfile profile, QWidget* over);
// The SMS code of exactly 6 digits.
QCoro::Task<std::optional<QString>> askDeleteAccountAsync(AccountProfile profile, DeleteAccountPreview preview,
                                                          QWidget* over);

// The phone as the deletion prompt shows it.
QString maskedPhoneOf(const AccountProfile& profile);

}  // namespace mine_account_dialogs
