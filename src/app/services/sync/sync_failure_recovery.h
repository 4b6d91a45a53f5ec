#pragma once

#include "services/sync/sync_local_store.h"
#include "services/sync/sync_remote_operations.h"

#include <QCoroTask>
#include <QHash>

#include <functional>
#include <memory>

// The sync controller's cached settings and the silent retry of the sets
// whose sync failed because the server was out of reach, or whose initial
// snapshot stopped half-way: a failed enabling or snapshot is repeated,
// any other such set is pulled and pushed again. Shows nothing; one run at
// a time.
class SyncFailureRecovery {
 public:
  using PushSilently = std::function<QCoro::Task<void>(QString studySetId)>;

  SyncFailureRecovery(std::shared_ptr<SyncRemoteOperations> remote, PushSilently pushSilently);

  static const QString enableIntentCode;

  // The cached setting, or a local-only one that is not cached.
  SyncStudySetSetting settingOf(const QString& studySetId) const;
  void putSetting(const SyncStudySetSetting& setting);
  void removeSetting(const QString& studySetId);
  void replaceSettings(QHash<QString, SyncStudySetSetting> settings);
  // Called after every change of the cached settings.
  std::function<void()> onSettingsChanged;
  QCoro::Task<void> loadLocalStateAsync();
  QCoro::Task<void> recoverFailedSyncsSilentlyAsync();

 private:
  static bool _needsEnablingAgain(const SyncStudySetSetting& setting);
  QCoro::Task<void> _recoverCandidateAsync(QString studySetId);
  QCoro::Task<void> _reloadStudySetSettingAsync(QString studySetId);

  std::shared_ptr<SyncRemoteOperations> _remote;
  PushSilently _pushSilently;
  SyncLocalStore _store;
  QHash<QString, SyncStudySetSetting> _settings;
  bool _recoveryRunning = false;
};
