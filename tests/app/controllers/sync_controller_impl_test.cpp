/*
 * Drives the sync controller against the fixture's test server and local database. A test sets the
 * stored sync settings with SQL and the server's cloud copies with control, runs a controller
 * action, and then compares what the server received, what the tables hold, what the controller
 * keeps in memory and which notices were shown. The settings in memory follow the table when the
 * controller reloads, so several tests check the two separately.
 */
#include "controllers/sync_controller_impl.h"

#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "services/sync/sync_realtime_service.h"

#include "support/home_window.h"
#include "support/shown_notices.h"
#include "support/sync_engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tk::test::eventually;
using tk::test::run;

class SyncControllerImplTest : public tk::test::SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    // Bindings on the server are keyed by this id, so it must be known before bindOnServer is
    // called.
    deviceId = run(LocalStorage::ensureDeviceIdAsync());
  }
  void TearDown() override {
    // The realtime service and the controller stop before the base class takes down the fixture
    // they work with.
    run(sync->_realtimeService().stopAsync());
    sync->onClose();
    SyncEngineFixture::TearDown();
  }
  void bindOnServer(const QString& id, const char* binding) {
    server().control("syncCopies", tk::Json::array({{{"phone", "13800138000"},
                                                     {"studySetId", id.toStdString()},
                                                     {"name", "集"},
                                                     {"bindings", {{deviceId.toStdString(), binding}}}}}));
  }
  QString column(const char* name, const QString& id) {
    // A column name cannot be a bound parameter, so it goes into the text of the statement. NULL
    // comes back as an empty string and a number as its digits, so a flag compares as "1" or "0".
    // The set must have a row, or at(0) throws.
    const auto rows = sql(QStringLiteral("SELECT %1 FROM SyncStudySetSettings WHERE studySetId = ?").arg(name),
                          {id.toStdString()});
    const tk::Json value = rows.at(0).begin().value();
    return value.is_null() ? QString() : value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                           : QString::number(value.get<qint64>());
  }
  // The flags are pasted in as SQL literals, and the new set names its own id as its cloud copy.
  QString addSet(const char* syncEnabled, const char* paused, const char* status) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sql("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
        "VALUES (?, '另一集', '', '', '[]', 0, 0)",
        {id.toStdString()});
    sql(QStringLiteral("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                       "lastSyncStatus) VALUES (?, %1, %2, ?, '%3')")
            .arg(syncEnabled, paused, status),
        {id.toStdString(), id.toStdString()});
    return id;
  }
  QStringList pulledSetIds() {
    QStringList ids;
    // One id for each pull request, repeats included, so a set pulled twice shows up twice.
    for (const auto& entry : server().requestsTo("/app-api/v1/sync/pull")) {
      ids << QString::fromStdString(tk::json::parse(entry["rawBody"].get<std::string>())["studySetId"].get<std::string>());
    }
    return ids;
  }
  StudySet studySet() { return *run(StudySetRepos().getAsync(studySetId)); }

  tk::test::HomeWindow home;
  tk::test::ShownNotices notices;
  std::shared_ptr<SyncControllerImpl> sync = std::make_shared<SyncControllerImpl>();
  QString deviceId;
};

TEST_F(SyncControllerImplTest, EachMenuActionReachesTheServerReloadsAndThenSaysSo) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<>(SyncControllerImpl&, QString)> action;
    const char* path;
    const char* notice;
    bool enabled;
    bool paused;
  };
  const std::vector<Case> cases = {
      {"pause", [](SyncControllerImpl& c, QString id) { return c.pauseStudySetAsync(id); }, "/pause", "已暂停同步",
       true, true},
      {"resume", [](SyncControllerImpl& c, QString id) { return c.resumeStudySetAsync(id); }, "/resume",
       "已恢复同步", true, false},
      {"disable", [](SyncControllerImpl& c, QString id) { return c.disableDeviceAsync(id); }, "/disable-device",
       "已关闭本机同步，云端副本仍保留", false, false},
  };
  bindOnServer(studySetId, "enabled");
  // The three actions run in turn on one set, so resume starts from the paused state and disable
  // from the resumed one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the action, so a larger value afterwards shows that the settings were reloaded.
    const auto revision = sync->settingsRevision.value();
    run(c.action(*sync, studySetId));
    EXPECT_EQ(server().requestsTo(std::string("/app-api/v1/sync/study-sets") + c.path).size(), 1u);
    EXPECT_TRUE(notices.await(QString::fromUtf8(c.notice)));
    EXPECT_GT(sync->settingsRevision.value(), revision);
    EXPECT_EQ(sync->settingOf(studySetId).syncEnabled, c.enabled);
    EXPECT_EQ(sync->settingOf(studySetId).syncPaused, c.paused);
    EXPECT_EQ(sync->cloudStudySets.value().size(), 1u) << "the silent cloud refresh ran before the notice";
  }
}

TEST_F(SyncControllerImplTest, EnablingWhileTheServerIsUnreachableKeepsTheIntentUntilTheRecoveryBindsIt) {
  // With the row gone, the one read below must come from the enabling itself.
  sql("DELETE FROM SyncStudySetSettings");
  useListener("closed", std::chrono::milliseconds(2000));
  run(sync->enableStudySetAsync(studySet()));
  EXPECT_TRUE(notices.await("连接服务器失败"));
  // The failed call still leaves sync switched on in the table, next to the error code; the
  // recovery below starts from that.
  EXPECT_EQ(column("syncEnabled", studySetId), "1");
  EXPECT_EQ(column("lastSyncStatus", studySetId), "failed");
  EXPECT_EQ(column("lastSyncErrorCode", studySetId), "SYNC-NETWORK-ENABLE");
  EXPECT_EQ(sync->settingOf(studySetId).lastSyncErrorCode, "SYNC-NETWORK-ENABLE");

  useListener("api");
  run(sync->recoverFailedSyncsSilentlyAsync());
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/study-sets/enable").size(), 1u);
  // The exact state is left open here, because the sync that follows the recovery may still be
  // under way; the last check waits for it to end.
  EXPECT_NE(sync->settingOf(studySetId).lastSyncStatus, StudySetSyncStatus::failed);
  EXPECT_EQ(sync->settingOf(studySetId).lastSyncErrorCode, std::nullopt);
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the drain after enabling", 20000));
}

TEST_F(SyncControllerImplTest, AnActionOnASetTheCloudNoLongerHasRecordsTheFailureAndTurnsSyncOff) {
  // The reset leaves the server without the copy, and signing in again lets the action get as far
  // as the server's answer.
  server().control("reset");
  signIn();
  run(sync->pauseStudySetAsync(studySetId));
  EXPECT_TRUE(notices.await("云端学习集不存在"));
  EXPECT_EQ(column("lastSyncStatus", studySetId), "failed");
  EXPECT_EQ(column("syncEnabled", studySetId), "0");
  EXPECT_EQ(column("syncPaused", studySetId), "0");
  EXPECT_FALSE(column("disabledAt", studySetId).isEmpty());
  EXPECT_EQ(column("lastSyncError", studySetId), "云端学习集不存在");
}

TEST_F(SyncControllerImplTest, TheCloudListFlagsEnabledSetsThatLostTheirBindingAndLeavesBoundOnesAlone) {
  // bindOnServer does not name this set, yet its status must stay as it is, since its sync is off.
  const QString disabledSet = addSet("0", "0", "disabled");
  for (const char* binding : {"", "none", "disabled", "enabled", "paused"}) {
    SCOPED_TRACE(binding);
    // No binding named: the copy the setting names is not in the list.
    const QString cloudId = *binding ? studySetId : QStringLiteral("another-copy");
    // Each round starts again from synced with no error code, or a failure found in one round
    // would show up in the next.
    sql("UPDATE SyncStudySetSettings SET lastSyncStatus = 'synced', lastSyncErrorCode = NULL, cloudStudySetId = ? "
        "WHERE studySetId = ?",
        {cloudId.toStdString(), studySetId.toStdString()});
    // In the round without a binding the server does offer an enabled copy, but under studySetId,
    // while the setting names another-copy.
    bindOnServer(studySetId, *binding ? binding : "enabled");
    run(sync->refreshCloudStudySetsAsync({.silent = true}));
    const bool bound = std::string(binding) == "enabled" || std::string(binding) == "paused";
    EXPECT_EQ(column("lastSyncStatus", studySetId), bound ? "synced" : "failed");
    EXPECT_EQ(sync->settingOf(studySetId).lastSyncErrorCode,
              bound ? std::nullopt : std::optional<QString>("SYNC-BINDING-MISSING"));
    EXPECT_EQ(column("lastSyncStatus", disabledSet), "disabled");
  }
}

TEST_F(SyncControllerImplTest, SignedOutAnActionPromptsOpensTheLoginPageAndStopsWhenNobodySignsIn) {
  auth->session.set(std::nullopt);
  // The action is kept as a task because it halts at the login page; popping that page is the
  // answer that lets it end.
  auto pause = sync->pauseStudySetAsync(studySetId);
  EXPECT_TRUE(notices.await("多端同步需要先登录账号"));
  ASSERT_TRUE(eventually([&] { return home.route() == "/login"; }, "the login page", 3000));
  home.navigator->pop();
  run(std::move(pause));
  run(sync->refreshCloudStudySetsAsync({.silent = true}));
  EXPECT_EQ(home.route(), "/") << "a silent refresh asks nobody";
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets/pause").empty());
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets").empty());
  // Giving up at the login is not a sync failure, so the stored status stays as it was.
  EXPECT_EQ(column("lastSyncStatus", studySetId), "synced");
}

TEST_F(SyncControllerImplTest, ARealtimeNoticePullsOnlyAnEnabledUnpausedSetThatIsNotSyncing) {
  struct Case {
    const char* enabled;
    const char* paused;
    const char* status;
    bool pulls;
  };
  for (const Case& c : {Case{"1", "0", "synced", true}, Case{"1", "0", "syncing", false},
                        Case{"1", "1", "paused", false}, Case{"0", "0", "disabled", false}}) {
    SCOPED_TRACE(c.status);
    // The server's record grows over the rounds, so what counts is the difference: 1 for the
    // active set, 0 for the other three.
    const auto before = pulledSetIds().size();
    sql(QStringLiteral("UPDATE SyncStudySetSettings SET syncEnabled = %1, syncPaused = %2, lastSyncStatus = '%3'")
            .arg(c.enabled, c.paused, c.status));
    run(sync->pullStudySetAfterRealtimeNotificationAsync(studySetId));
    EXPECT_EQ(pulledSetIds().size() - before, c.pulls ? 1u : 0u);
  }
}

TEST_F(SyncControllerImplTest, TheReconnectPassPullsEachActiveSetOnceAndSkipsTheOthers) {
  const QString second = addSet("1", "0", "synced");
  bindCloudCopy(second);
  addSet("1", "1", "paused");
  addSet("1", "0", "syncing");
  addSet("0", "0", "disabled");
  run(sync->pullAllEnabledStudySetsAfterReconnectAsync());
  // The ids are random and the order of the pulls does not matter here, so both lists are sorted;
  // a second pull of one set would make the list too long and fail.
  QStringList pulled = pulledSetIds();
  pulled.sort();
  QStringList expected{studySetId, second};
  expected.sort();
  EXPECT_EQ(pulled, expected);
  EXPECT_EQ(sync->settingOf(second).syncEnabled, true) << "the state was reloaded after the pass";
}

TEST_F(SyncControllerImplTest, TheRealtimeConnectionIsWantedExactlyWhileASetSyncsUnpaused) {
  EXPECT_TRUE(run(sync->syncRealtimeConnectionForCurrentStateAsync()));
  sql("UPDATE SyncStudySetSettings SET syncPaused = 1");
  EXPECT_FALSE(run(sync->syncRealtimeConnectionForCurrentStateAsync()));
  EXPECT_FALSE(sync->_realtimeService().isConnected());
  // Unpaused again, the set would want the connection, so the false that follows comes from the
  // missing session.
  sql("UPDATE SyncStudySetSettings SET syncPaused = 0");
  auth->session.set(std::nullopt);
  EXPECT_FALSE(run(sync->syncRealtimeConnectionForCurrentStateAsync()));
}

TEST_F(SyncControllerImplTest, ADownloadedCloudCopyArrivesWithSyncOnAndItsProgressReported) {
  const QString cloudId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  bindOnServer(cloudId, "none");
  run(sync->refreshCloudStudySetsAsync({.silent = true}));
  // Held as a local value because the iterator found below points into it until the download is
  // over.
  const auto listed = sync->cloudStudySets.value();
  const auto copy = std::find_if(listed.begin(), listed.end(), [&](const CloudStudySet& c) { return c.studySetId == cloudId; });
  ASSERT_NE(copy, listed.end());
  std::vector<double> fractions;
  run(sync->downloadCloudStudySetAsync(*copy, [&](double fraction, QString) { fractions.push_back(fraction); }));
  EXPECT_TRUE(notices.await("已下载到本机并开启同步"));
  EXPECT_EQ(sql("SELECT id FROM StudySets WHERE id = ?", {cloudId.toStdString()}).size(), 1u);
  EXPECT_TRUE(sync->settingOf(cloudId).syncEnabled);
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(SyncControllerImplTest, StartingItLoadsTheStoredSettingsAndOpensTheHubForASyncingSet) {
  // Nothing here awaits the start-up work, so both results are waited for with eventually.
  sync->onInit();
  EXPECT_TRUE(eventually([&] { return sync->settingOf(studySetId).syncEnabled; }, "the start-up load", 3000));
  EXPECT_TRUE(eventually([&] { return sync->_realtimeService().isConnected(); }, "the hub connection", 5000));
}

}  // namespace
