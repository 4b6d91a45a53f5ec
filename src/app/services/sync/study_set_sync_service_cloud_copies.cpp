#include "services/sync/study_set_sync_service.h"

#include "api/sync_api.h"
#include "middlewares/local_storage.h"

// The server call always comes first: when it raises, nothing local is
// written.

QCoro::Task<std::vector<CloudStudySet>> StudySetSyncService::refreshCloudStudySetsAsync() {
  const auto self = shared();
  const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
  std::vector<CloudStudySet> copies = co_await SyncApi::fetchCloudStudySetsAsync(deviceId);
  co_await _store.saveCloudStudySetsAsync(copies);
  co_return copies;
}

QCoro::Task<void> StudySetSyncService::deleteCloudStudySetAsync(QString studySetId) {
  const auto self = shared();
  const qint64 generation = _beginExclusiveSyncReset(studySetId);
  co_await _waitExistingFlushAsync(studySetId);
  const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
  co_await SyncApi::deleteCloudStudySetAsync(deviceId, studySetId);
  // A newer reset (another delete, a fresh enabling) owns the local state.
  _ensureCurrentGeneration(studySetId, generation);
  co_await _store.resetStudySetSyncArtifactsAsync(studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  co_await _saveSettingAndNotifyAsync(setting.copyWith(StudySetSyncStatus::disabled,
                                                       {.syncEnabled = false,
                                                        .syncPaused = false,
                                                        .disabledAt = QDateTime::currentDateTime(),
                                                        .clearError = true}));
}

// Pause, resume and turning off touch neither the generation nor running
// work: a late status write of a push that began before them changes only
// the status of a set that is still on and unpaused.
QCoro::Task<void> StudySetSyncService::pauseStudySetAsync(QString studySetId) {
  const auto self = shared();
  co_await SyncApi::pauseStudySetAsync(co_await LocalStorage::ensureDeviceIdAsync(), studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  co_await _saveSettingAndNotifyAsync(setting.copyWith(StudySetSyncStatus::paused, {.syncPaused = true}));
}

QCoro::Task<void> StudySetSyncService::resumeStudySetAsync(QString studySetId) {
  const auto self = shared();
  co_await SyncApi::resumeStudySetAsync(co_await LocalStorage::ensureDeviceIdAsync(), studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  co_await _saveSettingAndNotifyAsync(
      setting.copyWith(StudySetSyncStatus::synced, {.syncPaused = false, .clearError = true}));
}

QCoro::Task<void> StudySetSyncService::disableDeviceAsync(QString studySetId) {
  const auto self = shared();
  co_await SyncApi::disableDeviceAsync(co_await LocalStorage::ensureDeviceIdAsync(), studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  co_await _saveSettingAndNotifyAsync(setting.copyWith(
      StudySetSyncStatus::disabled,
      {.syncEnabled = false, .syncPaused = false, .disabledAt = QDateTime::currentDateTime()}));
}
