/*
 * Turns a study set's password protection on or off and changes its password.
 * verifyStudySetPasswordAsync is the gate that changing and disabling pass first, and a correct
 * password there also grants access to the set. The repository is updated before the visible list,
 * so a failed write leaves the list as it was.
 */
#include "controllers/study_controller.h"

#include "services/study_set_access_grants.h"

QCoro::Task<bool> StudyController::verifyStudySetPasswordAsync(QString id, QString password) {
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored) co_return false;
  // An unprotected set accepts any password and gets no grant, so true does not prove that the set
  // is protected.
  if (!stored->isProtected) co_return true;
  const bool verified = _protectionService.verifyPassword(stored->passwordHash, password, stored->passwordSalt);
  if (verified) StudySetAccessGrants::instance().grant(id);
  co_return verified;
}

QCoro::Task<bool> StudyController::enableStudySetProtectionAsync(QString id, QString password) {
  const auto self = shared_from_this();
  if (password.isEmpty()) co_return false;
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored) co_return false;
  const auto verifier = _protectionService.createPasswordVerifier(password);
  if (!co_await _studySetRepos.enableProtectionAsync(id, verifier.digest, verifier.salt)) co_return false;
  _upsertVisibleStudySet(
      stored->copyWith({.isProtected = true, .passwordSalt = verifier.salt, .passwordHash = verifier.digest}));
  co_return true;
}

QCoro::Task<bool> StudyController::changeStudySetPasswordAsync(QString id, QString currentPassword,
                                                               QString newPassword) {
  const auto self = shared_from_this();
  if (newPassword.isEmpty() || !co_await verifyStudySetPasswordAsync(id, currentPassword)) co_return false;
  const auto stored = co_await _studySetRepos.getAsync(id);
  // The check above also passes for an unprotected set; this test turns such a set away, as there
  // is no password to change.
  if (!stored || !stored->isProtected) co_return false;
  const auto verifier = _protectionService.createPasswordVerifier(newPassword);
  if (!co_await _studySetRepos.changeProtectionPasswordAsync(id, verifier.digest, verifier.salt)) co_return false;
  // Digest and salt belong together and are replaced as a pair, since verification needs the salt
  // the digest was made with.
  _upsertVisibleStudySet(stored->copyWith({.passwordSalt = verifier.salt, .passwordHash = verifier.digest}));
  co_return true;
}

QCoro::Task<bool> StudyController::disableStudySetProtectionAsync(QString id, QString currentPassword) {
  const auto self = shared_from_this();
  if (!co_await verifyStudySetPasswordAsync(id, currentPassword)) co_return false;
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored || !stored->isProtected) co_return false;
  if (!co_await _studySetRepos.disableProtectionAsync(id)) co_return false;
  _upsertVisibleStudySet(stored->copyWith({.clearProtection = true}));
  co_return true;
}
