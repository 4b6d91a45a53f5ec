#pragma once

#include "api/models/account_profile.h"
#include "api/models/delete_account_preview.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

// The signed-in account's profile for the screens, and the account's own
// edits: profile, nickname, avatar, password and deletion.
class AccountController : public std::enable_shared_from_this<AccountController> {
 public:
  tk::Rx<std::optional<AccountProfile>> profile;

  void applyProfileSnapshot(AccountProfile snapshot) { profile.set(std::move(snapshot)); }
  void clearProfileSnapshot() { profile.set(std::nullopt); }

  QCoro::Task<std::optional<AccountProfile>> refreshProfileAsync();
  // Kept locally when the server cannot be reached; a refusal by the server
  // raises its error and keeps the old value.
  QCoro::Task<bool> updateNicknameAsync(QString nickname);
  QCoro::Task<bool> updateAvatarWithLocalFileAsync(QString path);
  QCoro::Task<bool> setPasswordAsync(QString password, QString smsCode);
  QCoro::Task<bool> changePasswordAsync(QString smsCode, QString newPassword);
  QCoro::Task<DeleteAccountPreview> buildDeletionPreviewAsync();
  // Once the server confirms, the signed-in state is cleared even when the
  // local study sets cannot all be deleted; that failure is raised after.
  QCoro::Task<bool> deleteCurrentAccountAsync(QString smsCode);

  static const QString defaultDeletionWarning;

 private:
  QCoro::Task<> _persistProfileAsync(AccountProfile saved);
  static void _markOfflineIfNeeded(const std::exception& failure);
};
