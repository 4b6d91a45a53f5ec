#pragma once

#include "controllers/sync_controller.h"
#include "services/sync/sync_failure_info.h"
#include "services/sync/sync_failure_recovery.h"
#include "services/sync/sync_local_store.h"
#include "services/sync/sync_pull_outcome.h"
#include "toolkit/rx/subscription.h"

#include <QMetaObject>

#include <exception>
#include <memory>

class QTimer;
class SyncRealtimeService;

// The sync engine's front for the screens, alive for the whole run: it
// keeps the settings of the visible study sets and the cloud list, runs the
// menu's actions with their notices, keeps the realtime hub open exactly
// while a signed-in user has a set syncing, pulls where the screens and the
// hub ask, and retries the syncs the network broke every 15 s.
class SyncControllerImpl : public SyncController, public std::enable_shared_from_this<SyncControllerImpl> {
 public:
  SyncControllerImpl();
  ~SyncControllerImpl() override;

  void onInit();
  void onClose();

  bool isSignedInForSync() const override;
  QCoro::Task<bool> ensureSignedInForSyncAsync() override;
  QCoro::Task<> refreshCloudStudySetsAsync(CloudRefreshOptions options) override;
  QCoro::Task<> downloadCloudStudySetAsync(CloudStudySet cloud, Progress onProgress) override;
  QCoro::Task<> deleteCloudStudySetAsync(QString studySetId) override;
  SyncStudySetSetting settingOf(const QString& studySetId) const override;
  QCoro::Task<> showSyncFailureDetailDialogAsync(QWidget& context, QString message, std::optional<QString> code,
                                                 std::optional<QString> detail) override;
  QCoro::Task<> pullBeforeOpenAsync(QString studySetId) override;
  QCoro::Task<> pushStudySetMetadataAsync(StudySet studySet) override;
  QCoro::Task<> enableStudySetAsync(StudySet studySet) override;
  QCoro::Task<> pauseStudySetAsync(QString studySetId) override;
  QCoro::Task<> resumeStudySetAsync(QString studySetId) override;
  QCoro::Task<> disableDeviceAsync(QString studySetId) override;
  QCoro::Task<> keepCloudDeletedStudySetLocalAsync(QString studySetId) override;

  // Reloads the settings and the cached cloud list from the local store.
  QCoro::Task<> loadLocalStateAsync();
  QCoro::Task<> recoverFailedSyncsSilentlyAsync() override;
  // Only when a sync connection is wanted.
  QCoro::Task<> flushAllPendingChangesAsync() override;

  // Opens or closes the hub for the current state; true when it is wanted.
  QCoro::Task<bool> syncRealtimeConnectionForCurrentStateAsync();
  QCoro::Task<> startRealtimeAsync();
  QCoro::Task<> ensureRealtimeStartedAsync();
  QCoro::Task<> pullStudySetAfterRealtimeNotificationAsync(QString studySetId);
  // After every (re)connection: each enabled, unpaused set not syncing, one
  // after another.
  QCoro::Task<> pullAllEnabledStudySetsAfterReconnectAsync();

  static const QString signInPrompt;
  static const QString bindingMissingCode;
  static bool _isLoginRelatedError(const QString& text);
  static bool _isRealtimeSettingActive(const SyncStudySetSetting& setting);
  static bool _canPullFromRealtime(const SyncStudySetSetting& setting);
  QCoro::Task<bool> _hasActiveRealtimeSyncStudySetAsync();
  QCoro::Task<> _refreshPagesAfterPullIfNeededAsync(SyncPullOutcome outcome);
  QCoro::Task<> _reconcileLocalSettingsWithCloudAsync(std::vector<CloudStudySet> cloud);
  SyncRealtimeService& _realtimeService() { return *_realtime; }

 private:
  class EngineOperations;
  using Action = std::function<QCoro::Task<>()>;

  QCoro::Task<> _runStudySetActionAsync(QString studySetId, Action action, QString successText,
                                        std::optional<StudySet> intendedEnableStudySet = std::nullopt);
  QCoro::Task<> _afterActionAsync();
  // The failure's notice and record; a login failure prompts instead.
  QCoro::Task<> _handleActionFailureAsync(QString studySetId, std::exception_ptr error,
                                          std::optional<StudySet> intendedEnableStudySet);
  QCoro::Task<> _markSyncFailedAsync(QString studySetId, SyncFailureInfo failure);
  QCoro::Task<> _markEnableIntentFailedAsync(StudySet studySet, SyncFailureInfo failure);
  QCoro::Task<> _reloadStudySetSettingAsync(QString studySetId);
  QCoro::Task<> _reloadStudySetSettingAndRealtimeAsync(QString studySetId);
  QCoro::Task<bool> _isStudySetVisibleForCurrentAccountAsync(QString studySetId);
  QCoro::Task<> _loadLocalStateAndRealtimeAsync();
  QCoro::Task<> _afterAccountChangedAsync();
  QCoro::Task<> _reloadStudyListAsync();
  void _startFailedSyncRetryTimer();
  void _putSetting(const SyncStudySetSetting& setting);

  SyncLocalStore _store;
  std::shared_ptr<SyncRealtimeService> _realtime;
  SyncFailureRecovery _recovery;
  QMetaObject::Connection _statusChangedSubscription;
  tk::Subscription _accountSubscription;
  std::unique_ptr<QTimer> _failedSyncRetryTimer;
  bool _isPullingAfterReconnect = false;
};
