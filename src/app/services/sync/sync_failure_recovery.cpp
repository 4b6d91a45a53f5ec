/*
 * Keeps an in-memory copy of the sync settings and retries failed sets from what the store holds.
 * recoverFailedSyncsSilentlyAsync reads the candidates from the store, hands them one by one to
 * _recoverCandidateAsync, and reloads the whole cache at the end. Each candidate is either enabled
 * anew or pulled and then pushed.
 */
#include "services/sync/sync_failure_recovery.h"

#include "api/http/account_session_provider.h"
#include "database/repos/study_set_repos.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_failure_formatter.h"
#include "toolkit/async/outcome.h"
#include "utils/study_set_owners.h"

#include <QScopeGuard>

// Matched against a setting's lastSyncErrorCode. SyncFailureFormatter never produces this code, so
// whoever records a failed enabling has to set it.
const QString SyncFailureRecovery::enableIntentCode = QStringLiteral("SYNC-NETWORK-ENABLE");

// An enabling cut short by the network, or a snapshot that stopped half-way,
// whatever stopped it: only a whole new enabling puts the set in step.
bool SyncFailureRecovery::_needsEnablingAgain(const SyncStudySetSetting& setting) {
  return setting.lastSyncErrorCode == enableIntentCode || StudySetSyncService::_isInitialSnapshotIncomplete(setting);
}

SyncFailureRecovery::SyncFailureRecovery(std::shared_ptr<SyncRemoteOperations> remote, PushSilently pushSilently)
    : _remote(std::move(remote)), _pushSilently(std::move(pushSilently)) {}

SyncStudySetSetting SyncFailureRecovery::settingOf(const QString& studySetId) const {
  const auto cached = _settings.constFind(studySetId);
  if (cached != _settings.constEnd()) return *cached;
  // The default is returned without being cached, so asking for an unknown set changes nothing and
  // notifies nobody.
  return SyncStudySetSetting::localOnly(studySetId);
}

void SyncFailureRecovery::putSetting(const SyncStudySetSetting& setting) {
  _settings.insert(setting.studySetId, setting);
  // Runs after the insert, so a callback that calls settingOf sees the new value.
  if (onSettingsChanged) onSettingsChanged();
}

void SyncFailureRecovery::removeSetting(const QString& studySetId) {
  if (_settings.remove(studySetId) && onSettingsChanged) onSettingsChanged();
}

void SyncFailureRecovery::replaceSettings(QHash<QString, SyncStudySetSetting> settings) {
  _settings = std::move(settings);
  if (onSettingsChanged) onSettingsChanged();
}

QCoro::Task<void> SyncFailureRecovery::loadLocalStateAsync() {
  // The old cache stays readable until the read ends; then it is replaced whole, and entries the
  // read did not return are gone.
  replaceSettings(co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds()));
}

QCoro::Task<void> SyncFailureRecovery::_reloadStudySetSettingAsync(QString studySetId) {
  putSetting(co_await _store.getSettingAsync(studySetId));
}

// The mark is taken before the candidates are read, so a second call during
// that read cannot work through them too.
QCoro::Task<void> SyncFailureRecovery::recoverFailedSyncsSilentlyAsync() {
  if (!AccountSessionProvider::isSignedIn() || _recoveryRunning) co_return;
  _recoveryRunning = true;
  // Clears the mark on every way out, the early co_return and an exception included; otherwise one
  // failed run would block all later ones.
  auto clear = qScopeGuard([this] { _recoveryRunning = false; });
  const auto settings = co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds());
  QStringList candidates;
  for (const auto& setting : settings) {
    // Network failures are recognised by their stored reason text, not by their code. If
    // networkMessage is reworded, settings saved with the old text no longer match here.
    if (setting.syncEnabled && !setting.syncPaused && setting.lastSyncStatus == StudySetSyncStatus::failed &&
        (setting.lastSyncError == SyncFailureFormatter::networkMessage || _needsEnablingAgain(setting))) {
      candidates << setting.studySetId;
    }
  }
  if (candidates.isEmpty()) co_return;
  for (const QString& studySetId : candidates) co_await _recoverCandidateAsync(studySetId);
  co_await loadLocalStateAsync();
}

QCoro::Task<void> SyncFailureRecovery::_recoverCandidateAsync(QString studySetId) {
  // A copy taken before any reload, because the check after the pull needs the old error and
  // _reloadStudySetSettingAsync overwrites the cached entry.
  const SyncStudySetSetting previous = settingOf(studySetId);
  if (_needsEnablingAgain(previous)) {
    const std::optional<StudySet> studySet = co_await StudySetRepos().getAsync(studySetId);
    // The set may no longer exist, and then there is nothing to enable.
    if (!studySet) co_return;
    if (!co_await tk::awaitOutcome(_remote->enableStudySetAsync(*studySet))) co_return;
    co_await _reloadStudySetSettingAsync(studySetId);
    co_await _remote->syncRealtimeConnectionForCurrentStateAsync();
    co_return;
  }
  if (!co_await _remote->syncRealtimeConnectionForCurrentStateAsync()) co_return;
  const SyncPullOutcome pulled = co_await _remote->pullBeforeOpenAsync(studySetId);
  // Must come before the comparison: settingOf reads only the cache, which would otherwise still
  // hold the failure from before the pull.
  co_await _reloadStudySetSettingAsync(studySetId);
  const SyncStudySetSetting now = settingOf(studySetId);
  // Stops only if the set is still failed for the same reason. A set that failed with
  // networkMessage and now fails with another text goes on to the refresh and the push.
  if (now.lastSyncStatus == StudySetSyncStatus::failed && now.lastSyncError == previous.lastSyncError) co_return;
  co_await _remote->refreshPagesAfterPullIfNeededAsync(pulled);
  co_await _pushSilently(studySetId);
}
