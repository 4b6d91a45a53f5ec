/*
 * Brings the changes of other devices into the local copy of a study set. Callers for the same set
 * share one running pull, which takes the set's write gate, reads pages from the stored position,
 * applies each and then moves the position on. If the server asks for it, or a remote file is
 * missing, a full snapshot is applied instead. The generation read at the start is compared again
 * after the waits; a mismatch throws PullAbandonedError, which ends the pull without an error
 * status. Other errors of the pull are saved as the set's failed status and give an unchanged
 * outcome.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/http/api_request_exception.h"
#include "api/sync_api.h"
#include "middlewares/local_storage.h"
#include "services/sync/sync_remote_apply_service.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"

#include <QScopeGuard>

namespace {

// An exception_ptr does not reveal its type, so it is thrown again and caught; it must not be
// null.
bool isAbandoned(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const StudySetSyncService::PullAbandonedError&) {
    return true;
  } catch (...) {
    return false;
  }
}

QSet<QString> objectTypesOf(const std::vector<PulledSyncChange>& changes) {
  QSet<QString> types;
  for (const auto& change : changes) types.insert(change.objectType);
  return types;
}

}  // namespace

// Created on first use and then kept. The callback reads the held objects at the moment it is
// called, so it also sees changes that arrived after the pull began.
SyncRemoteApplyService& StudySetSyncService::_remoteApply() {
  if (!_remoteApplyService) {
    _remoteApplyService = std::make_shared<SyncRemoteApplyService>();
    _remoteApplyService->locallyHeldObjects = [this](const QString& studySetId) {
      return _locallyHeldObjectsOf(studySetId);
    };
  }
  return *_remoteApplyService;
}

// Called after a wait and before its result is used or the position stored, so a pull overtaken by
// a reset does not move the new position.
void StudySetSyncService::_requireGeneration(const QString& studySetId, qint64 generation) const {
  if (generation != _currentGeneration(studySetId)) throw PullAbandonedError();
}

bool StudySetSyncService::_isMissingRemoteBlobError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiRequestException& failure) {
    // Code and text must both match, as the code alone is not taken as proof. A different wording
    // of the message would therefore no longer lead to a rebuild.
    return failure.businessCode() == 1901 && failure.message().contains(QStringLiteral("文件不存在"));
  } catch (...) {
    return false;
  }
}

QCoro::Task<SyncPullOutcome> StudySetSyncService::pullBeforeOpenAsync(QString studySetId) {
  if (const auto running = _pullFutures.constFind(studySetId); running != _pullFutures.constEnd()) {
    co_return co_await *running;
  }
  const tk::SharedTask<SyncPullOutcome> pull(_pullBeforeOpenInternalAsync(studySetId));
  // The coroutine runs as soon as it is called and may be finished already. Its guard has then
  // removed the entry, and inserting it now would hand the old result to every later caller.
  if (!pull.isFinished()) _pullFutures.insert(studySetId, pull);
  co_return co_await pull;
}

QCoro::Task<SyncPullOutcome> StudySetSyncService::_pullBeforeOpenInternalAsync(QString studySetId) {
  const auto self = shared();
  // Runs on every way out, so the next call starts a fresh pull.
  auto forget = qScopeGuard([this, studySetId] { _pullFutures.remove(studySetId); });
  // The id may come from the server (a realtime notice): only a set id
  // that can name nothing but a folder inside study_sets goes on.
  if (!AppPaths::isStudySetId(studySetId)) co_return SyncPullOutcome::noChange(studySetId);
  // Held until this coroutine ends. The setting is read after the wait, so it shows what the
  // previous holder left.
  const tk::AsyncMutex::Lock writing = co_await _cloudWriteGate[studySetId].lock();
  if (!co_await _isStudySetVisibleForCurrentAccountAsync(studySetId)) co_return SyncPullOutcome::noChange(studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  if (!setting.syncEnabled || setting.syncPaused) co_return SyncPullOutcome::noChange(studySetId);
  const qint64 generation = _currentGeneration(studySetId);

  // The outcome carries an error as a value, since the recovery below has to co_await and a catch
  // block cannot.
  auto pulled = co_await tk::awaitOutcome([&]() -> QCoro::Task<SyncPullOutcome> {
    const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
    co_return co_await _pullPagesAsync(deviceId, setting, generation);
  }());
  if (pulled) co_return std::move(pulled).take();
  std::exception_ptr error = pulled.error();
  // Tried once: a snapshot can replace changes whose file is no longer there.
  if (!isAbandoned(error) && _isMissingRemoteBlobError(error)) {
    auto rebuilt = co_await tk::awaitOutcome([&]() -> QCoro::Task<SyncPullOutcome> {
      const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
      co_return co_await _bootstrapStudySetAsync(deviceId, setting, studySetId, generation);
    }());
    if (rebuilt) co_return std::move(rebuilt).take();
    // If the rebuild fails for another reason, the first error is the one saved; an abandoned
    // rebuild takes its place so that nothing is saved.
    if (isAbandoned(rebuilt.error())) error = rebuilt.error();
  }
  // The generation is checked for other errors too, because a reset may have happened while one
  // was on its way.
  if (!isAbandoned(error) && generation == _currentGeneration(studySetId)) {
    co_await _saveSyncFailedStateAsync(studySetId, error);
  }
  co_return SyncPullOutcome::noChange(studySetId);
}

// The position is stored only after a page is applied, so a failed page is pulled again. From 40,
// a page ending at 60 with more behind it stores 60; if the next one fails, the following pull
// starts at 60.
QCoro::Task<SyncPullOutcome> StudySetSyncService::_pullPagesAsync(QString deviceId, SyncStudySetSetting setting,
                                                                 qint64 generation) {
  const QString studySetId = setting.studySetId;
  qint64 afterSeq = co_await _store.getLastPulledSeqAsync(studySetId);
  SyncPullOutcome outcome = SyncPullOutcome::noChange(studySetId);
  for (;;) {
    const PullSyncResult page = co_await SyncApi::pullAsync(afterSeq, deviceId, studySetId);
    _requireGeneration(studySetId, generation);
    if (page.needBootstrap) {
      const SyncPullOutcome rebuilt = co_await _bootstrapStudySetAsync(deviceId, setting, studySetId, generation);
      co_await flushPendingChangesAsync(studySetId);
      co_return rebuilt;
    }
    if (page.cloudDeleted) {
      co_await _markCloudDeletedAsync(setting, generation);
      co_return SyncPullOutcome{.studySetId = studySetId, .changed = true, .cloudDeleted = true};
    }
    std::vector<PulledSyncChange> others;
    // This device's own changes are not applied again, but they still count for the position,
    // which is taken from the whole page.
    for (const auto& change : page.changes) {
      if (change.deviceId != deviceId) others.push_back(change);
    }
    outcome.changed = outcome.changed || !others.empty();
    outcome.objectTypes.unite(objectTypesOf(others));
    co_await _remoteApply().applyChangesAsync(studySetId, std::move(others));
    _requireGeneration(studySetId, generation);
    // The position is the last change taken into account; the server's
    // newest sequence only once it said nothing more is behind it, since a
    // push may land between its page and that number.
    if (!page.hasMore) {
      co_await _store.updateLastPulledSeqAsync(studySetId, page.latestSeq);
      break;
    }
    // An empty page that claims more would be asked for again with the same position, without end.
    if (page.changes.empty()) break;
    // Relies on the page being sorted by rising seq.
    afterSeq = page.changes.back().seq;
    co_await _store.updateLastPulledSeqAsync(studySetId, afterSeq);
  }
  co_await _setSyncedIfNoPendingAsync(studySetId, generation);
  co_await flushPendingChangesAsync(studySetId);
  co_return outcome;
}

// Applies the snapshot as the full state: local objects missing from it are removed, and the
// position moves only after that has succeeded.
QCoro::Task<SyncPullOutcome> StudySetSyncService::_bootstrapStudySetAsync(QString deviceId, SyncStudySetSetting setting,
                                                                         QString studySetId, qint64 generation) {
  BootstrapStudySetResult snapshot = co_await SyncApi::bootstrapStudySetAsync(deviceId, studySetId);
  _requireGeneration(studySetId, generation);
  if (snapshot.cloudDeleted) {
    co_await _markCloudDeletedAsync(setting, generation);
    co_return SyncPullOutcome{.studySetId = studySetId, .changed = true, .bootstrapped = true, .cloudDeleted = true};
  }
  // The types must be gathered before the objects are moved into the apply call.
  SyncPullOutcome outcome{.studySetId = studySetId, .bootstrapped = true, .objectTypes = objectTypesOf(snapshot.objects)};
  const auto applied = co_await _remoteApply().applyChangesAsync(
      studySetId, std::move(snapshot.objects), {.applyAsSnapshot = true, .replaceMissing = true});
  // Any object in the snapshot counts as a change, even if the local copy was already equal.
  outcome.changed = !outcome.objectTypes.isEmpty() || applied.deletedMissingCount > 0;
  _requireGeneration(studySetId, generation);
  co_await _store.updateLastPulledSeqAsync(studySetId, snapshot.latestSeq);
  co_await _setSyncedIfNoPendingAsync(studySetId, generation);
  co_return outcome;
}

// Returns quietly on a stale generation instead of throwing. Otherwise syncing is switched off and
// the user is asked to keep or delete the local copy.
QCoro::Task<void> StudySetSyncService::_markCloudDeletedAsync(SyncStudySetSetting setting, qint64 generation) {
  if (generation != _currentGeneration(setting.studySetId)) co_return;
  co_await _saveSettingAndNotifyAsync(setting.copyWith(
      StudySetSyncStatus::deletePending,
      {.syncEnabled = false,
       .syncPaused = false,
       .lastSyncError = QStringLiteral("该云端学习集已被其他设备删除，请选择保留本机或同步删除本机副本")}));
}

QCoro::Task<void> StudySetSyncService::_setSyncedIfNoPendingAsync(QString studySetId, qint64 generation) {
  // One row is enough to know that something is waiting.
  const bool pending = !(co_await _store.getPendingChangesAsync(studySetId, 1)).empty();
  // Only the status fields, and only while the set still syncs under this
  // generation: a pause or disable made meanwhile stays.
  co_await _writeStatusAsync({studySetId, generation,
                              pending ? SyncStatusChange{.status = StudySetSyncStatus::pending, .replaceErrors = false}
                                      : SyncStatusChange{.status = StudySetSyncStatus::synced}});
}
