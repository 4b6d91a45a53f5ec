#pragma once

// One installation of the app for runs of two devices against the loopback
// test server: a data folder of its own, signed in to the one account, the
// journal as the app's start-up installs it, and later the sync controller
// that follows the hub. The sync periods are the shipped ones times the
// scale. The engine and the database belong to the process: a process
// holds one installation at a time.
#include "api/http/http_client.h"
#include "controllers/auth_controller.h"
#include "controllers/sync_controller_impl.h"
#include "database/db_helper.h"
#include "models/study_set_sync_status.h"
#include "services/sync/deferred_sync_queue.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_realtime_service.h"
#include "services/sync/sync_timing.h"
#include "toolkit/di/container.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tk::test {

// Runs the event loop until the condition holds or the bound has passed,
// asking again after each period.
template <typename Condition>
bool runLoopUntil(Condition condition, std::chrono::milliseconds bound,
                  std::chrono::milliseconds period = std::chrono::milliseconds(5)) {
  const QDeadlineTimer deadline(bound);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class SyncInstallation {
 public:
  static constexpr std::chrono::milliseconds setUpBound{30000};

  SyncInstallation(const QString& serverBase, const QString& caFile, double timingScale = 1.0) {
    QSettings("Selvane", "Quorbel").setValue("DataDir", _data.path());
    SyncTiming::current() = SyncTiming();
    SyncTiming::current().scale = timingScale;
    HttpClient::useServerTransport({.baseUrl = QUrl(serverBase), .extraCaFile = caFile});
    SyncChangeRecorder::setSink(std::make_shared<DeferredSyncQueue>(StudySetSyncService::shared()));
    auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
    QCoro::waitFor(auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000"));
  }
  SyncInstallation(const SyncInstallation&) = delete;
  SyncInstallation& operator=(const SyncInstallation&) = delete;
  ~SyncInstallation() {
    if (_sync) {
      QCoro::waitFor(_sync->_realtimeService().stopAsync());
      _sync->onClose();
    }
    SyncChangeRecorder::setSink(nullptr);
    tk::Container::instance().remove<AuthController>(true);
    QCoro::waitFor(DBHelper::instance().close());
  }

  bool startSyncAndAwaitHub() {
    _sync = std::make_shared<SyncControllerImpl>();
    _sync->onInit();
    return runLoopUntil([this] { return _sync->_realtimeService().isConnected(); }, setUpBound);
  }
  bool awaitStatus(const QString& studySetId, StudySetSyncStatus status) {
    return runLoopUntil(
        [&] {
          return QCoro::waitFor(StudySetSyncService::instance().getSettingAsync(studySetId)).lastSyncStatus == status;
        },
        setUpBound);
  }
  // What opening the set does for sync: the pull before it opens, which
  // pushes what waits, and the refresh of a workspace that shows it.
  void reopen(const QString& studySetId) { QCoro::waitFor(_sync->pullBeforeOpenAsync(studySetId)); }
  QString dataPath() const { return _data.path(); }

 private:
  QTemporaryDir _data;
  std::shared_ptr<SyncControllerImpl> _sync;
};

}  // namespace tk::test
