/*
 * Carries out the signed-in account's edits and keeps three copies of the profile in step: the
 * observable one, the stored snapshot and the copy filed by phone. An edit asks the server first
 * and then goes through _persistProfileAsync. Nickname and avatar edits survive an unreachable
 * server, while password edits and deletion need its answer. Network failures also switch
 * AuthController to offline mode. Deletion clears local state in a fixed order once the server has
 * confirmed.
 */
#include "controllers/account_controller.h"

#include "api/account_api.h"
#include "api/http/http_client.h"
#include "controllers/auth_controller.h"
#include "controllers/study_controller.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Checks before finding, so an unregistered controller yields null and callers can skip that step.
template <typename T>
std::shared_ptr<T> registered() {
  auto& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// The server's id names a file: only a plain id is used as it is, any other
// becomes its digest, so no id reaches outside the folder.
QString avatarBaseName(const QString& accountId) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  if (plain.match(accountId).hasMatch()) return accountId;
  // Keeps 32 of the 64 hex digits, which gives a name of fixed length made only of 0-9 and a-f. An
  // id such as "a/b" or ".." takes this path, while "user_42" is returned above unchanged.
  return QString::fromLatin1(QCryptographicHash::hash(accountId.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// Takes the part after the last dot: "me.tar.gz" gives ".gz", and a name without a suffix gives an
// empty string, so no stray dot is appended.
QString extensionWithDot(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

}  // namespace

const QString AccountController::defaultDeletionWarning =
    QStringLiteral("注销后，账号及本设备上的笔记和文档将立即删除，且无法恢复。");

// Called from catch handlers, which is possible because it is an ordinary function: co_await is
// not allowed in a handler. A refusal by the server leaves the offline flag alone.
void AccountController::_markOfflineIfNeeded(const std::exception& failure) {
  if (!HttpClient::isNetworkException(failure)) return;
  if (const auto auth = registered<AuthController>()) auth->markOfflineMode();
}

// The observable profile changes before the two writes, so screens update without waiting for
// storage, and a failed write still reaches the caller as an exception.
QCoro::Task<> AccountController::_persistProfileAsync(AccountProfile saved) {
  profile.set(saved);
  co_await LocalStorage::saveProfileSnapshotAsync(saved);
  co_await LocalStorage::saveProfileByPhoneAsync(saved.phone, saved);
}

QCoro::Task<std::optional<AccountProfile>> AccountController::refreshProfileAsync() {
  // Holds the controller alive across the awaits. weak_from_this().lock() gives null instead of
  // throwing when no shared_ptr owns the object.
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value()) co_return std::nullopt;
  try {
    const AccountProfile fetched = co_await AccountApi::fetchProfileAsync();
    co_await _persistProfileAsync(fetched);
    co_return fetched;
  } catch (const std::exception& error) {
    _markOfflineIfNeeded(error);
    throw;
  }
}

QCoro::Task<bool> AccountController::updateNicknameAsync(QString nickname) {
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value()) co_return false;
  const QString trimmed = nickname.trimmed();
  // Built before the request so that it is ready as the fallback: saved stays empty when the
  // server cannot be reached, and value_or then picks this copy.
  const AccountProfile local = profile.value()->copyWith({.nickname = trimmed});
  std::optional<AccountProfile> saved;
  try {
    saved = co_await AccountApi::updateNicknameAsync(trimmed);
  } catch (const std::exception& error) {
    // Only an unreachable server keeps the edit local; a refusal is shown.
    if (!HttpClient::isNetworkException(error)) throw;
    _markOfflineIfNeeded(error);
  }
  co_await _persistProfileAsync(saved.value_or(local));
  co_return true;
}

QCoro::Task<bool> AccountController::updateAvatarWithLocalFileAsync(QString path) {
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value() || !QFileInfo(path).isFile()) co_return false;
  const AccountProfile current = *profile.value();
  const QString directory = co_await AppPaths::avatarsDirectoryAsync();
  const QString target = QDir(directory).filePath(avatarBaseName(current.accountId) + extensionWithDot(path));
  // The target must lie directly in the avatars folder; a name that resolved to any other
  // directory ends the edit before a file is touched.
  if (QFileInfo(target).absolutePath() != QFileInfo(directory).absoluteFilePath()) co_return false;
  // QFile::copy refuses to overwrite, so a previous avatar of the same name has to go first.
  QFile::remove(target);
  if (!QFile::copy(path, target)) co_return false;
  // The shown avatar is the local copy; the server learns only the file's
  // name, no path of this machine.
  const QString fileKey = QFileInfo(target).fileName();
  try {
    co_await AccountApi::updateAvatarAsync(fileKey);
  } catch (const std::exception& error) {
    if (!HttpClient::isNetworkException(error)) throw;
    _markOfflineIfNeeded(error);
  }
  // Reached after success or a network failure, not after a refusal. The profile holds the
  // absolute local path, whereas the server was sent only a name such as "user_42.png".
  co_await _persistProfileAsync(current.copyWith({.avatarUrl = QFileInfo(target).absoluteFilePath()}));
  co_return true;
}

// Every failure is raised, network ones included, because a password cannot be kept locally for
// later; only the hasPassword flag is stored here.
QCoro::Task<bool> AccountController::setPasswordAsync(QString password, QString smsCode) {
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value()) co_return false;
  try {
    co_await AccountApi::setPasswordAsync(password, smsCode);
  } catch (const std::exception& error) {
    _markOfflineIfNeeded(error);
    throw;
  }
  co_await _persistProfileAsync(profile.value()->copyWith({.hasPassword = true}));
  co_return true;
}

// Mind the argument order: the code comes first here but second in setPasswordAsync. Both are
// QString, so swapping them compiles.
QCoro::Task<bool> AccountController::changePasswordAsync(QString smsCode, QString newPassword) {
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value()) co_return false;
  try {
    co_await AccountApi::changePasswordAsync(smsCode, newPassword);
  } catch (const std::exception& error) {
    _markOfflineIfNeeded(error);
    throw;
  }
  co_await _persistProfileAsync(profile.value()->copyWith({.hasPassword = true}));
  co_return true;
}

QCoro::Task<DeleteAccountPreview> AccountController::buildDeletionPreviewAsync() {
  const auto keepAlive = weak_from_this().lock();
  if (!profile.value()) co_return DeleteAccountPreview{};
  const std::vector<StudySet> owned = co_await StudySetRepos().getByOwnerAccountIdAsync(profile.value()->accountId);
  QStringList ids;
  for (const StudySet& set : owned) ids.append(set.id);
  // Both counts come from the local database and are never replaced by the server's answer, which
  // contributes its warning text alone.
  DeleteAccountPreview preview{.localStudySetCount = static_cast<qint64>(owned.size()),
                               .localDocumentCount = co_await StudyDocumentRepos().countByStudySetIdsAsync(ids),
                               .warningText = defaultDeletionWarning};
  try {
    const DeleteAccountPreview server = co_await AccountApi::previewDeletionAsync();
    if (!server.warningText.isEmpty()) preview.warningText = server.warningText;
  } catch (const std::exception& error) {
    // The failure is not raised: the preview is still returned with the local counts and the
    // default warning.
    _markOfflineIfNeeded(error);
  }
  co_return preview;
}

QCoro::Task<bool> AccountController::deleteCurrentAccountAsync(QString smsCode) {
  const auto keepAlive = weak_from_this().lock();
  const auto auth = registered<AuthController>();
  if (!profile.value() || !auth) co_return false;
  const QString code = smsCode.trimmed();
  if (auth->isOffline.value() || code.isEmpty()) co_return false;
  // Copied because clearAfterDeletionAsync empties the profile, while the account id and phone are
  // needed up to that call.
  const AccountProfile current = *profile.value();
  try {
    if (!co_await AccountApi::confirmDeletionAsync(code)) co_return false;
  } catch (const std::exception& error) {
    _markOfflineIfNeeded(error);
    throw;
  }
  // Holds a local failure until the sign-out is done. The account no longer exists on the server
  // by now, so clearing must go on, and it cannot be awaited inside the handler.
  std::exception_ptr localFailure;
  try {
    if (const auto studies = registered<StudyController>()) co_await studies->deleteOwnedStudySetsAsync(current.accountId);
  } catch (...) {
    localFailure = std::current_exception();
  }
  co_await auth->clearAfterDeletionAsync(current.accountId, current.phone);
  if (localFailure) std::rethrow_exception(localFailure);
  co_return true;
}
