/*
 * Carries out the sync actions of the pages by calling the sync engine, then brings settings,
 * cloud list, realtime connection and study list into line with the result. Settings are saved in
 * _store and mirrored in _recovery, from which settingOf answers. Menu actions pass through
 * _runStudySetActionAsync, which signs in first, runs the engine call and turns a failure into a
 * stored setting and a notice. Engine signals, account changes, a timer and the realtime hub start
 * the same reloads and pulls in the background. onInit needs the object to be held by a shared_ptr
 * already, because its callbacks and coroutines depend on that.
 */
#include "controllers/sync_controller_impl.h"

#include "controllers/auth_controller.h"
#include "controllers/study_controller.h"
#include "database/repos/study_set_repos.h"
#include "base/registered_controller.h"
#include "pages/widgets/sync_failure_detail_dialog.h"
#include "base/app_navigator.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_failure_formatter.h"
#include "services/sync/sync_realtime_service.h"
#include "controllers/sync_runtime_refresh_service.h"
#include "services/sync/sync_timing.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "base/stack_trace.h"
#include "utils/study_set_owners.h"
#include "base/user_notice.h"

#include <QDebug>
#include <algorithm>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <stdexcept>

const QString SyncControllerImpl::signInPrompt = QStringLiteral("多端同步需要先登录账号");
const QString SyncControllerImpl::bindingMissingCode = QStringLiteral("SYNC-BINDING-MISSING");

namespace {

const QString actionFallbackMessage = QStringLiteral("同步操作失败，请稍后重试");

// Rethrows the stored exception to learn its type. One that is not a std::exception is first
// turned into text and wrapped, so the formatter gets a std::exception either way.
SyncFailureInfo failureOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return SyncFailureFormatter::fromError(exception, actionFallbackMessage);
  } catch (...) {
    return SyncFailureFormatter::fromError(std::runtime_error(tk::ErrorRouter::describe(error).toStdString()),
                                           actionFallbackMessage);
  }
}

// Messages by which the server says this device has left the cloud copy.
bool endsTheSyncRelation(const QString& message) {
  // Matched as substrings, so text around the phrase does no harm. _markSyncFailedAsync switches
  // the set's sync off on a match; a changed wording would leave it enabled and merely failed.
  return message.contains(QStringLiteral("云端学习集不存在")) ||
         message.contains(QStringLiteral("当前设备未开启该学习集同步"));
}

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

}  // namespace

// What the silent recovery drives, supplied by the controller.
class SyncControllerImpl::EngineOperations : public SyncRemoteOperations {
 public:
  explicit EngineOperations(SyncControllerImpl& owner) : _owner(owner) {}
  QCoro::Task<void> enableStudySetAsync(StudySet studySet) override {
    return engine().enableStudySetAsync(std::move(studySet));
  }
  QCoro::Task<SyncPullOutcome> pullBeforeOpenAsync(QString studySetId) override {
    return engine().pullBeforeOpenAsync(std::move(studySetId));
  }
  QCoro::Task<bool> syncRealtimeConnectionForCurrentStateAsync() override {
    return _owner.syncRealtimeConnectionForCurrentStateAsync();
  }
  QCoro::Task<void> refreshPagesAfterPullIfNeededAsync(SyncPullOutcome outcome) override {
    return _owner._refreshPagesAfterPullIfNeededAsync(std::move(outcome));
  }

 private:
  // A plain reference: shared_from_this cannot be used while the controller is being constructed,
  // and a shared_ptr held below its own member would keep the controller alive for good.
  SyncControllerImpl& _owner;
};

SyncControllerImpl::SyncControllerImpl()
    : _realtime(std::make_shared<SyncRealtimeService>()),
      _recovery(std::make_shared<EngineOperations>(*this),
                [](QString studySetId) { return engine().flushPendingChangesSilentlyAsync(std::move(studySetId)); }) {
  // The number carries no data. Its change tells readers of settingOf to ask again.
  _recovery.onSettingsChanged = [this] { settingsRevision.set(settingsRevision.value() + 1); };
}

// Also covers a controller that goes away without onClose; disconnecting twice is harmless.
SyncControllerImpl::~SyncControllerImpl() { QObject::disconnect(_statusChangedSubscription); }

void SyncControllerImpl::onInit() {
  // The callbacks hold the controller weakly. _realtime belongs to it, so a strong pointer there
  // would form a cycle. Each callback locks the pointer into a local, which keeps the controller
  // alive until the awaited call ends.
  const std::weak_ptr<SyncControllerImpl> weak = weak_from_this();
  _realtime->shouldConnectAsync = [weak]() -> QCoro::Task<bool> {
    const auto self = weak.lock();
    co_return self && co_await self->_hasActiveRealtimeSyncStudySetAsync();
  };
  _realtime->pullAllEnabledStudySetsAfterReconnectAsync = [weak]() -> QCoro::Task<> {
    if (const auto self = weak.lock()) co_await self->pullAllEnabledStudySetsAfterReconnectAsync();
  };
  _realtime->pullStudySetAfterRealtimeNotificationAsync = [weak](QString studySetId) -> QCoro::Task<> {
    if (const auto self = weak.lock()) co_await self->pullStudySetAfterRealtimeNotificationAsync(studySetId);
  };
  // Connected without a receiver object, so Qt does not cut this connection when the controller
  // dies. The handle is kept for onClose and the destructor to do it.
  _statusChangedSubscription = QObject::connect(
      &engine(), &StudySetSyncService::studySetStatusChanged, [weak](const QString& studySetId) {
        if (const auto self = weak.lock()) {
          tk::detach(self->_reloadStudySetSettingAndRealtimeAsync(studySetId), QStringLiteral("a sync setting reload"));
        }
      });
  tk::detach(_loadLocalStateAndRealtimeAsync(), QStringLiteral("the sync state at start-up"));
  if (const auto auth = registeredController<AuthController>()) {
    _accountSubscription = auth->currentAccountId.subscribe([weak](const QString&) {
      if (const auto self = weak.lock()) {
        tk::detach(self->_afterAccountChangedAsync(), QStringLiteral("the sync state of a new account"));
      }
    });
  }
  _startFailedSyncRetryTimer();
}

void SyncControllerImpl::onClose() {
  // The sources of new work are cut first, so that no signal, account change or timer tick starts
  // the hub again after the stop below.
  QObject::disconnect(_statusChangedSubscription);
  _accountSubscription.disconnect();
  _failedSyncRetryTimer.reset();
  tk::detach(_realtime->stopAsync(), QStringLiteral("stopping the realtime hub"));
}

void SyncControllerImpl::_startFailedSyncRetryTimer() {
  _failedSyncRetryTimer = std::make_unique<QTimer>();
  _failedSyncRetryTimer->setInterval(SyncTiming::current().scaled(SyncTiming::current().failedSyncRecoveryPeriod));
  _failedSyncRetryTimer->callOnTimeout([weak = weak_from_this()] {
    if (const auto self = weak.lock()) {
      tk::detach(self->recoverFailedSyncsSilentlyAsync(), QStringLiteral("the failed-sync recovery"));
    }
  });
  _failedSyncRetryTimer->start();
}

QCoro::Task<> SyncControllerImpl::_loadLocalStateAndRealtimeAsync() {
  // Keeps the controller alive across the awaits, since the caller detaches this task and holds
  // nothing itself. The other coroutines here take self for the same reason.
  const auto self = shared_from_this();
  co_await loadLocalStateAsync();
  co_await syncRealtimeConnectionForCurrentStateAsync();
  co_await recoverFailedSyncsSilentlyAsync();
}

QCoro::Task<> SyncControllerImpl::_afterAccountChangedAsync() {
  const auto self = shared_from_this();
  // The visible owner accounts may differ now, so settings are read anew before the rest. The
  // refresh is silent because nobody asked for it. After a sign-out it returns early, and the next
  // step stops the hub.
  co_await loadLocalStateAsync();
  co_await refreshCloudStudySetsAsync({.silent = true});
  co_await syncRealtimeConnectionForCurrentStateAsync();
  co_await recoverFailedSyncsSilentlyAsync();
}

// --- State -------------------------------------------------------------------

bool SyncControllerImpl::isSignedInForSync() const { return AuthController::isSignedIn(); }

QCoro::Task<bool> SyncControllerImpl::ensureSignedInForSyncAsync() {
  if (isSignedInForSync()) co_return true;
  const auto self = shared_from_this();
  UserNotice::warn(signInPrompt);
  if (auto* navigator = AppNavigator::_navigatorFor()) co_await navigator->pushNamed(QStringLiteral("/login"));
  // Asked again after the login page has closed, since the page may be left without signing in.
  // With no navigator the answer comes right after the warning.
  co_return isSignedInForSync();
}

SyncStudySetSetting SyncControllerImpl::settingOf(const QString& studySetId) const {
  return _recovery.settingOf(studySetId);
}

void SyncControllerImpl::_putSetting(const SyncStudySetSetting& setting) { _recovery.putSetting(setting); }

QCoro::Task<> SyncControllerImpl::loadLocalStateAsync() {
  const auto self = shared_from_this();
  co_await _recovery.loadLocalStateAsync();
  // Replaces the shown list by the cached one, without asking the server.
  cloudStudySets.set(co_await _store.getCachedCloudStudySetsAsync());
}

QCoro::Task<> SyncControllerImpl::recoverFailedSyncsSilentlyAsync() {
  const auto self = shared_from_this();
  co_await _recovery.recoverFailedSyncsSilentlyAsync();
}

QCoro::Task<bool> SyncControllerImpl::_isStudySetVisibleForCurrentAccountAsync(QString studySetId) {
  const std::optional<StudySet> studySet = co_await StudySetRepos().getAsync(studySetId);
  // False for a set that is not in the database as well as for one of an account that is not
  // visible now.
  co_return studySet && StudySetOwners::visibleOwnerAccountIds().contains(studySet->ownerAccountId);
}

QCoro::Task<> SyncControllerImpl::_reloadStudySetSettingAsync(QString studySetId) {
  const auto self = shared_from_this();
  if (co_await _isStudySetVisibleForCurrentAccountAsync(studySetId)) {
    _putSetting(co_await _store.getSettingAsync(studySetId));
  } else {
    // Dropped from memory only; the stored setting is not touched, so it can be loaded again when
    // its account is visible.
    _recovery.removeSetting(studySetId);
  }
}

QCoro::Task<> SyncControllerImpl::_reloadStudySetSettingAndRealtimeAsync(QString studySetId) {
  const auto self = shared_from_this();
  co_await _reloadStudySetSettingAsync(studySetId);
  co_await syncRealtimeConnectionForCurrentStateAsync();
}

QCoro::Task<> SyncControllerImpl::_reloadStudyListAsync() {
  if (const auto library = registeredController<StudyController>()) co_await library->reloadForCurrentAccountAsync();
}

// --- Realtime ----------------------------------------------------------------

bool SyncControllerImpl::_isRealtimeSettingActive(const SyncStudySetSetting& setting) {
  return setting.syncEnabled && !setting.syncPaused;
}

bool SyncControllerImpl::_canPullFromRealtime(const SyncStudySetSetting& setting) {
  // A set that is already syncing is left out, so a notification does not start a second pull on
  // top. A failed one still qualifies: enabled, not paused and failed gives true.
  return _isRealtimeSettingActive(setting) && setting.lastSyncStatus != StudySetSyncStatus::syncing;
}

QCoro::Task<bool> SyncControllerImpl::_hasActiveRealtimeSyncStudySetAsync() {
  if (!isSignedInForSync()) co_return false;
  // Reads the store, not the settings in memory. A changed setting must therefore be saved before
  // the realtime connection is brought up to date.
  const auto settings = co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds());
  co_return std::any_of(settings.cbegin(), settings.cend(), &_isRealtimeSettingActive);
}

// Connects or stops the hub to suit the stored settings. The result says whether a connection is
// wanted, not whether it was made.
QCoro::Task<bool> SyncControllerImpl::syncRealtimeConnectionForCurrentStateAsync() {
  const auto self = shared_from_this();
  if (co_await _hasActiveRealtimeSyncStudySetAsync()) {
    co_await startRealtimeAsync();
    co_return true;
  }
  co_await _realtime->stopAsync();
  co_return false;
}

QCoro::Task<> SyncControllerImpl::startRealtimeAsync() {
  const auto self = shared_from_this();
  // Checked here again although the callers have just done so: their check awaited the store, and
  // a sign-out or pause since then must stop the hub instead of starting it.
  if (co_await _hasActiveRealtimeSyncStudySetAsync()) {
    co_await _realtime->startAsync();
  } else {
    co_await _realtime->stopAsync();
  }
}

QCoro::Task<> SyncControllerImpl::ensureRealtimeStartedAsync() {
  const auto self = shared_from_this();
  if (!co_await _hasActiveRealtimeSyncStudySetAsync()) {
    co_await _realtime->stopAsync();
  } else if (!_realtime->isConnected()) {
    // Unlike syncRealtimeConnectionForCurrentStateAsync, this leaves a hub that is already
    // connected alone, which spares a start each time a set is opened.
    co_await startRealtimeAsync();
  }
}

// --- Pulls -------------------------------------------------------------------

QCoro::Task<> SyncControllerImpl::pullBeforeOpenAsync(QString studySetId) {
  if (!isSignedInForSync()) co_return;
  const auto self = shared_from_this();
  co_await ensureRealtimeStartedAsync();
  // A failed pull is passed to the caller, and the reload below is then skipped.
  co_await _refreshPagesAfterPullIfNeededAsync(co_await engine().pullBeforeOpenAsync(studySetId));
  co_await loadLocalStateAsync();
}

QCoro::Task<> SyncControllerImpl::pullStudySetAfterRealtimeNotificationAsync(QString studySetId) {
  if (!isSignedInForSync()) co_return;
  const auto self = shared_from_this();
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  if (!_canPullFromRealtime(setting)) co_return;
  // The failure is caught as an outcome because the state is to be reloaded either way and
  // co_await is not allowed in a catch block. The id and owner go in as parameters, not captures,
  // so the coroutine's own frame holds them.
  const auto pulled = co_await tk::awaitOutcome([](QString id, std::shared_ptr<SyncControllerImpl> owner) -> QCoro::Task<> {
    co_await owner->_refreshPagesAfterPullIfNeededAsync(co_await engine().pullBeforeOpenAsync(id));
  }(studySetId, self));
  co_await loadLocalStateAsync();
  pulled.rethrowIfFailed();
}

QCoro::Task<> SyncControllerImpl::pullAllEnabledStudySetsAfterReconnectAsync() {
  if (!isSignedInForSync() || _isPullingAfterReconnect) co_return;
  const auto self = shared_from_this();
  if (!co_await _hasActiveRealtimeSyncStudySetAsync()) {
    co_await _realtime->stopAsync();
    co_return;
  }
  _isPullingAfterReconnect = true;
  // Resets the flag on an exception too; otherwise no later reconnect would pull anything. self is
  // declared earlier and so destroyed later, which keeps this valid when the guard runs.
  const auto clear = qScopeGuard([this] { _isPullingAfterReconnect = false; });
  const auto settings = co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds());
  bool pulledAny = false;
  for (const SyncStudySetSetting& setting : settings) {
    if (!_canPullFromRealtime(setting)) continue;
    co_await _refreshPagesAfterPullIfNeededAsync(co_await engine().pullBeforeOpenAsync(setting.studySetId));
    pulledAny = true;
  }
  // One reload after the loop serves every set pulled in it.
  if (pulledAny) co_await loadLocalStateAsync();
}

QCoro::Task<> SyncControllerImpl::_refreshPagesAfterPullIfNeededAsync(SyncPullOutcome outcome) {
  if (!outcome.changed) co_return;
  // The data has already been pulled, so a page that fails to refresh is only logged and the study
  // list is still reloaded.
  const auto refreshed =
      co_await tk::awaitOutcome(SyncRuntimeRefreshService::instance().refreshCurrentStudyRuntimeAsync(outcome.studySetId));
  if (!refreshed) {
    qWarning().noquote() << QStringLiteral("同步后刷新详情页失败: ") + tk::ErrorRouter::describe(refreshed.error()) +
                                QLatin1Char('\n') + StackTrace::current();
  }
  if (outcome.affectsStudySetList()) co_await _reloadStudyListAsync();
}

// --- Cloud list --------------------------------------------------------------

QCoro::Task<> SyncControllerImpl::refreshCloudStudySetsAsync(CloudRefreshOptions options) {
  const auto self = shared_from_this();
  if (!isSignedInForSync()) {
    // Ends here even if the sign-in succeeds. The list of a new account is fetched by
    // _afterAccountChangedAsync.
    if (!options.silent) co_await ensureSignedInForSyncAsync();
    co_return;
  }
  if (options.clearBeforeRefresh) cloudStudySets.set({});
  cloudStudySetsError.set(std::nullopt);
  isRefreshingCloudStudySets.set(true);
  const auto clear = qScopeGuard([this] { isRefreshingCloudStudySets.set(false); });
  // The list is published before the settings are compared with it. If a later step fails, the new
  // list therefore stays visible and the error is set beside it.
  const auto refreshed = co_await tk::awaitOutcome([](std::shared_ptr<SyncControllerImpl> owner) -> QCoro::Task<> {
    auto cloud = co_await engine().refreshCloudStudySetsAsync();
    owner->cloudStudySets.set(cloud);
    co_await owner->_reconcileLocalSettingsWithCloudAsync(std::move(cloud));
    co_await owner->syncRealtimeConnectionForCurrentStateAsync();
  }(self));
  if (refreshed) co_return;
  const QString text = tk::ErrorRouter::describe(refreshed.error());
  // Recorded for a silent refresh as well; silent only suppresses the notice. Callers see no
  // exception from these steps, so the ones that go on after a refresh do so even when it failed.
  cloudStudySetsError.set(text);
  if (!options.silent) UserNotice::warn(QStringLiteral("云端学习集刷新失败：") + text);
}

// Marks as failed the sets that sync here but have no usable binding in the cloud list. Say A, B
// and C have sync on, the cloud lists A as enabled and B with a status other than enabled or
// paused, and C is absent: A stays as it is, B and C become failed. Sync stays switched on for
// them, so the user can see what broke.
QCoro::Task<> SyncControllerImpl::_reconcileLocalSettingsWithCloudAsync(std::vector<CloudStudySet> cloud) {
  const auto self = shared_from_this();
  auto settings = co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds());
  QHash<QString, CloudStudySetBindingStatus> bindings;
  for (const CloudStudySet& copy : cloud) bindings.insert(copy.studySetId, copy.deviceBindingStatus);
  for (SyncStudySetSetting& setting : settings) {
    if (!setting.syncEnabled) continue;
    // Looked up by the cloud id of the setting, which is a field of its own beside the local
    // studySetId.
    const auto binding = bindings.constFind(setting.cloudStudySetId);
    if (binding != bindings.constEnd() &&
        (*binding == CloudStudySetBindingStatus::enabled || *binding == CloudStudySetBindingStatus::paused)) {
      continue;
    }
    setting.lastSyncStatus = StudySetSyncStatus::failed;
    setting.lastSyncError = QStringLiteral("云端未找到该学习集或当前设备未绑定，请重新开启同步");
    setting.lastSyncErrorCode = bindingMissingCode;
    setting.lastSyncErrorDetail = QStringLiteral("cloud binding missing when reconciling local sync settings");
    co_await _store.saveSettingAsync(setting);
  }
  // Swapped in as a whole after the saves, with the untouched settings included, so memory matches
  // the store for the visible accounts.
  _recovery.replaceSettings(std::move(settings));
}

// --- Actions -----------------------------------------------------------------

bool SyncControllerImpl::_isLoginRelatedError(const QString& text) {
  // The comparison is case-sensitive and matches parts of the text. A hit leads to the sign-in
  // prompt instead of a failure recorded on the set.
  for (const char* marker : {"未登录", "先登录", "登录后", "登录账号", "Unauthorized"}) {
    if (text.contains(QString::fromUtf8(marker))) return true;
  }
  return false;
}

QCoro::Task<> SyncControllerImpl::enableStudySetAsync(StudySet studySet) {
  const QString studySetId = studySet.id;
  // The set is handed over twice: captured for the engine call, and as the intended set, which
  // lets a network failure be stored as an enable still to be done.
  co_await _runStudySetActionAsync(
      studySetId, [studySet] { return engine().enableStudySetAsync(studySet); }, QStringLiteral("已开启多端同步"),
      studySet);
}

QCoro::Task<> SyncControllerImpl::pauseStudySetAsync(QString studySetId) {
  co_await _runStudySetActionAsync(
      studySetId, [studySetId] { return engine().pauseStudySetAsync(studySetId); }, QStringLiteral("已暂停同步"));
}

QCoro::Task<> SyncControllerImpl::resumeStudySetAsync(QString studySetId) {
  co_await _runStudySetActionAsync(
      studySetId, [studySetId] { return engine().resumeStudySetAsync(studySetId); }, QStringLiteral("已恢复同步"));
}

QCoro::Task<> SyncControllerImpl::disableDeviceAsync(QString studySetId) {
  co_await _runStudySetActionAsync(
      studySetId, [studySetId] { return engine().disableDeviceAsync(studySetId); },
      QStringLiteral("已关闭本机同步，云端副本仍保留"));
}

QCoro::Task<> SyncControllerImpl::downloadCloudStudySetAsync(CloudStudySet cloud, Progress onProgress) {
  // Copied out first, because cloud is moved into the action below.
  const QString studySetId = cloud.studySetId;
  co_await _runStudySetActionAsync(
      studySetId,
      [cloud = std::move(cloud), onProgress = std::move(onProgress)]() -> QCoro::Task<> {
        // Stays empty when the caller wants no progress, so the engine gets an empty callback and
        // not a wrapper around nothing.
        StudySetSyncService::ProgressCallback report;
        if (onProgress) report = onProgress;
        co_await engine().downloadCloudStudySetAsync(cloud, report);
      },
      QStringLiteral("已下载到本机并开启同步"));
}

QCoro::Task<> SyncControllerImpl::_runStudySetActionAsync(QString studySetId, Action action, QString successText,
                                                          std::optional<StudySet> intendedEnableStudySet) {
  const auto self = shared_from_this();
  if (!co_await ensureSignedInForSyncAsync()) co_return;
  // run is a parameter of this coroutine and lives in its frame until the end. The download action
  // needs that, being a coroutine that reads its captures after suspending. The follow-up is part
  // of the same outcome, so an error it throws is handled like one of the action.
  const auto done = co_await tk::awaitOutcome([](Action run, std::shared_ptr<SyncControllerImpl> owner) -> QCoro::Task<> {
    co_await run();
    co_await owner->_afterActionAsync();
  }(std::move(action), self));
  if (done) {
    UserNotice::success(successText);
    co_return;
  }
  co_await _handleActionFailureAsync(studySetId, done.error(), std::move(intendedEnableStudySet));
}

QCoro::Task<> SyncControllerImpl::_afterActionAsync() {
  co_await loadLocalStateAsync();
  // Silent, since _runStudySetActionAsync shows the one notice for the whole action.
  co_await refreshCloudStudySetsAsync({.silent = true});
  co_await syncRealtimeConnectionForCurrentStateAsync();
  co_await _reloadStudyListAsync();
}

QCoro::Task<> SyncControllerImpl::_handleActionFailureAsync(QString studySetId, std::exception_ptr error,
                                                            std::optional<StudySet> intendedEnableStudySet) {
  // Sorted out first: a missing login says nothing about the set, so its setting is left as it is.
  // The action is not repeated after the sign-in.
  if (_isLoginRelatedError(tk::ErrorRouter::describe(error))) {
    co_await ensureSignedInForSyncAsync();
    co_return;
  }
  const SyncFailureInfo failure = failureOf(error);
  // Only enabling passes a set, so a network failure while pausing or downloading, for example,
  // takes the other branch.
  if (intendedEnableStudySet && failure.message == SyncFailureFormatter::networkMessage) {
    co_await _markEnableIntentFailedAsync(*intendedEnableStudySet, failure);
  } else {
    co_await _markSyncFailedAsync(studySetId, failure);
  }
  // Comes after the setting was saved, because the check behind it reads the store.
  co_await syncRealtimeConnectionForCurrentStateAsync();
  UserNotice::error(failure.message);
}

QCoro::Task<> SyncControllerImpl::_markSyncFailedAsync(QString studySetId, SyncFailureInfo failure) {
  const SyncStudySetSetting stored = co_await _store.getSettingAsync(studySetId);
  SyncStudySetSettingChanges changes{.lastSyncError = failure.message,
                                     .lastSyncErrorCode = failure.code,
                                     .lastSyncErrorDetail = failure.detail};
  // With sync off the set no longer counts for the realtime connection, and later comparisons with
  // the cloud list skip it.
  if (endsTheSyncRelation(failure.message)) {
    changes.syncEnabled = false;
    changes.syncPaused = false;
    changes.disabledAt = QDateTime::currentDateTime();
  }
  SyncStudySetSetting failed = stored.copyWith(StudySetSyncStatus::failed, changes);
  // Assigned directly as well, so the setting ends up with exactly this failure's detail, even
  // when it has none.
  failed.lastSyncErrorDetail = failure.detail;
  co_await _store.saveSettingAsync(failed);
  _putSetting(failed);
}

// Builds the setting from scratch, so nothing of an earlier one survives, and uses the local id as
// the cloud id. Sync is on although the enabling failed: this records the wish. The code is the
// recovery's own instead of the failure's, which tells this case apart from an ordinary failed
// sync.
QCoro::Task<> SyncControllerImpl::_markEnableIntentFailedAsync(StudySet studySet, SyncFailureInfo failure) {
  SyncStudySetSetting intent;
  intent.studySetId = studySet.id;
  intent.cloudStudySetId = studySet.id;
  intent.syncEnabled = true;
  intent.syncPaused = false;
  intent.enabledAt = QDateTime::currentDateTime();
  intent.lastSyncStatus = StudySetSyncStatus::failed;
  intent.lastSyncError = failure.message;
  intent.lastSyncErrorCode = SyncFailureRecovery::enableIntentCode;
  intent.lastSyncErrorDetail = failure.detail;
  co_await _store.saveSettingAsync(intent);
  _putSetting(intent);
}

QCoro::Task<> SyncControllerImpl::deleteCloudStudySetAsync(QString studySetId) {
  const auto self = shared_from_this();
  if (!co_await ensureSignedInForSyncAsync()) co_return;
  const auto done = co_await tk::awaitOutcome([](QString id, std::shared_ptr<SyncControllerImpl> owner) -> QCoro::Task<> {
    co_await engine().deleteCloudStudySetAsync(id);
    co_await owner->_reloadStudySetSettingAsync(id);
    // The list is emptied first, so the deleted copy is not shown even if the refresh fails. Such
    // a failure is only recorded, and the success notice below still appears.
    co_await owner->refreshCloudStudySetsAsync({.clearBeforeRefresh = true, .silent = true});
    co_await owner->syncRealtimeConnectionForCurrentStateAsync();
    co_await owner->_reloadStudyListAsync();
  }(studySetId, self));
  if (done) {
    UserNotice::success(QStringLiteral("云同步副本已删除，本机学习集已保留"));
    co_return;
  }
  // No intended set: a network failure here must not be stored as a wish to enable sync.
  co_await _handleActionFailureAsync(studySetId, done.error(), std::nullopt);
}

QCoro::Task<> SyncControllerImpl::keepCloudDeletedStudySetLocalAsync(QString studySetId) {
  const auto self = shared_from_this();
  // Starts from the setting in memory and needs no sign-in, as nothing is sent to the cloud.
  // clearError removes the failure that the deleted copy left behind.
  const SyncStudySetSetting kept = settingOf(studySetId).copyWith(
      StudySetSyncStatus::disabled,
      {.syncEnabled = false, .syncPaused = false, .disabledAt = QDateTime::currentDateTime(), .clearError = true});
  co_await _store.saveSettingAsync(kept);
  _putSetting(kept);
  // Runs after the save and stops the hub if this was the last active set.
  co_await syncRealtimeConnectionForCurrentStateAsync();
  UserNotice::success(QStringLiteral("已保留为本机学习集，不再跟随云端同步"));
}

// --- Further operations ------------------------------------------------------

QCoro::Task<> SyncControllerImpl::pushStudySetMetadataAsync(StudySet studySet) {
  if (!isSignedInForSync()) co_return;
  const auto self = shared_from_this();
  co_await engine().pushStudySetMetadataAsync(std::move(studySet));
  co_await loadLocalStateAsync();
}

QCoro::Task<> SyncControllerImpl::flushAllPendingChangesAsync() {
  if (!isSignedInForSync()) co_return;
  const auto self = shared_from_this();
  // False means that no visible set has sync on and unpaused, so there is nothing to send and the
  // recovery is not started either.
  if (!co_await syncRealtimeConnectionForCurrentStateAsync()) co_return;
  co_await engine().flushAllPendingChangesSilentlyAsync();
  co_await recoverFailedSyncsSilentlyAsync();
  co_await loadLocalStateAsync();
}

QCoro::Task<> SyncControllerImpl::showSyncFailureDetailDialogAsync(QWidget&, QString message,
                                                                   std::optional<QString> code,
                                                                   std::optional<QString> detail) {
  // The leading :: is needed: the member of the same name hides the free function, and the call
  // would not compile without it.
  co_await ::showSyncFailureDetailDialogAsync(std::move(message), std::move(code), std::move(detail));
}
