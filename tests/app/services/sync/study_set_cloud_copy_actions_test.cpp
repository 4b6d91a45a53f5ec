/*
 * Tests pausing, resuming, disabling and deleting a study set's cloud copy, along with refreshing
 * the list of copies and pushing journaled changes. The actions run through the shared engine. Its
 * requests are then read back from the fixture's server, and its writes from the settings,
 * journal, pull-state and cache tables. The basic contract is that the server is asked first and
 * local rows change only once it has agreed. The tests with a delayed response start one task,
 * wait until its request is visible on the server, run the competing action, and only then finish
 * the first task.
 */
#include "database/repos/study_set_repos.h"
#include "middlewares/local_storage.h"
#include "services/sync/study_set_sync_service.h"
#include "base/state_error.h"

#include "support/sync_engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tk::test::eventually;
using tk::test::run;

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

// The bare path answers the list of copies. The actions append their own suffix to it, such as
// "/pause" or "/delete-cloud", so a fault matched on the bare path is meant for the refresh.
constexpr const char* kApi = "/app-api/v1/sync/study-sets";

class StudySetCloudCopyActionsTest : public tk::test::SyncEngineFixture {
 protected:
  // The base set-up has to run first because the server control and studySetId come from the
  // fixture. The device id must be known before copyOf runs, since it becomes the key of the
  // binding.
  void SetUp() override {
    SyncEngineFixture::SetUp();
    deviceId = run(LocalStorage::ensureDeviceIdAsync());
    server().control("syncCopies", tk::Json::array({copyOf(studySetId, "集")}));
  }
  // Describes a copy that this device already holds as "enabled". The binding is keyed by
  // deviceId, so the binding reported after a refresh is the one belonging to the device under
  // test.
  tk::Json copyOf(const QString& id, const char* name) {
    return {{"phone", "13800138000"}, {"studySetId", id.toStdString()}, {"name", name},
            {"bindings", {{deviceId.toStdString(), "enabled"}}}};
  }
  // An earlier failure, a pull position, a cached copy and journal rows.
  void failEarlier() {
    // Each column that the table-driven test compares is put back here, because the cases run one
    // after another on the same row. Clearing disabledAt matters most: a stamp left by "disable"
    // would otherwise be taken for one made by the next action.
    sql("UPDATE SyncStudySetSettings SET syncEnabled = 1, syncPaused = 0, lastSyncStatus = 'failed', "
        "lastSyncError = '云端已有更新', lastSyncErrorCode = 'SYNC-BIZ-7', lastSyncErrorDetail = 'code=7', "
        "disabledAt = NULL");
    // The row may survive from the previous case or be missing, so it is replaced rather than
    // inserted. The same goes for the journal below, which is emptied first so that it holds
    // exactly two rows.
    sql("INSERT OR REPLACE INTO SyncStates (studySetId, lastPulledSeq, syncStatus) VALUES (?, 9, 'idle')", {studySetId.toStdString()});
    run(SyncLocalStore().saveCloudStudySetAsync(CloudStudySet{.studySetId = studySetId, .name = "集"}));
    sql("DELETE FROM SyncPendingChanges");
    addPendingRows(2);
  }
  // The table name is spliced into the text because SQL placeholders can bind values but not
  // identifiers. Callers pass literals from this file.
  std::size_t rowsOf(const char* table) {
    return sql(QStringLiteral("SELECT * FROM %1 WHERE studySetId = ?").arg(table), {studySetId.toStdString()}).size();
  }
  // Reads the binding the long way round: a refresh copies the server's list into the local cache,
  // and the cache is then read. It looks at the first cached copy only, so it suits tests in which
  // the server lists a single one.
  QString bindingOnServer() {
    run(engine().refreshCloudStudySetsAsync());
    const auto cached = run(SyncLocalStore().getCachedCloudStudySetsAsync());
    return cached.empty() ? QString() : cloudStudySetBindingStatusName(cached.front().deviceBindingStatus);
  }

  QString deviceId;
};

TEST_F(StudySetCloudCopyActionsTest, EachActionCallsItsEndpointFirstThenWritesItsRow) {
  // One row of expectations per action. keepsErrors covers the error code and detail, while
  // keepsJournal stands for three tables at once: the journal, the pull position and the cached
  // copy.
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(QString)> action;
    const char* path;
    const char* status;
    int syncEnabled;
    int syncPaused;
    bool stampsDisabledAt;
    bool keepsErrors;
    bool keepsJournal;
  };
  // Only "resume" and "delete" clear the earlier error, and only "delete" empties the three sync
  // tables. "disable" switches syncing off but leaves the journal and pull position where they
  // were.
  const std::vector<Case> cases = {
      {"pause", [](QString id) { return engine().pauseStudySetAsync(id); }, "/pause", "paused", 1, 1, false, true, true},
      {"resume", [](QString id) { return engine().resumeStudySetAsync(id); }, "/resume", "synced", 1, 0, false, false,
       true},
      {"disable", [](QString id) { return engine().disableDeviceAsync(id); }, "/disable-device", "disabled", 0, 0,
       true, true, true},
      {"delete", [](QString id) { return engine().deleteCloudStudySetAsync(id); }, "/delete-cloud", "disabled", 0, 0,
       true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failEarlier();
    // Resuming a set that is not paused would leave syncPaused at 0 whether or not the action
    // wrote it, so this case starts from 1.
    if (std::string(c.name) == "resume") sql("UPDATE SyncStudySetSettings SET syncPaused = 1");
    // Taken after the preparation and before the refused call, so comparing whole rows shows that
    // the refusal left no column changed, not just the ones named below.
    const tk::Json before = settingRow();
    const std::string path = std::string(kApi) + c.path;

    // The fault has to be used up by this first call, because the same action is repeated below
    // and must then succeed.
    server().fault({{"match", {{"path", path}}}, {"status", 500}});
    EXPECT_ANY_THROW(run(c.action(studySetId)));
    EXPECT_EQ(settingRow(), before);
    EXPECT_EQ(rowsOf("SyncPendingChanges"), 2u);

    // Requests to a path add up over the test, and the refused attempt went to the same one.
    // Comparing with the earlier count isolates the one request made by the successful call.
    const auto sentBefore = server().requestsTo(path).size();
    run(c.action(studySetId));
    const auto sent = server().requestsTo(path);
    ASSERT_EQ(sent.size(), sentBefore + 1);
    const tk::Json body = tk::json::parse(sent.back()["rawBody"].get<std::string>());
    EXPECT_EQ(body["deviceId"], deviceId.toStdString());
    EXPECT_EQ(body["studySetId"], studySetId.toStdString());
    if (std::string(c.name) == "delete") EXPECT_EQ(body["deleteReason"], "cloud_delete");

    const tk::Json row = settingRow();
    EXPECT_EQ(row["lastSyncStatus"], c.status);
    EXPECT_EQ(row["syncEnabled"], c.syncEnabled);
    EXPECT_EQ(row["syncPaused"], c.syncPaused);
    EXPECT_EQ(!row["disabledAt"].is_null(), c.stampsDisabledAt);
    // A default-constructed Json is null, so an action that clears errors must leave SQL NULL here
    // and not an empty text.
    EXPECT_EQ(row["lastSyncErrorCode"], c.keepsErrors ? tk::Json("SYNC-BIZ-7") : tk::Json());
    EXPECT_EQ(row["lastSyncErrorDetail"], c.keepsErrors ? tk::Json("code=7") : tk::Json());
    EXPECT_EQ(rowsOf("SyncPendingChanges"), c.keepsJournal ? 2u : 0u);
    EXPECT_EQ(rowsOf("SyncStates"), c.keepsJournal ? 1u : 0u);
    EXPECT_EQ(rowsOf("CloudStudySetCache"), c.keepsJournal ? 1u : 0u);
  }
}

TEST_F(StudySetCloudCopyActionsTest, TheServerHoldsTheBindingEachActionAsksFor) {
  // The starting value comes from copyOf. Each later step builds on the binding left by the one
  // before, so the order of these calls is part of the test.
  EXPECT_EQ(bindingOnServer(), "enabled");
  run(engine().pauseStudySetAsync(studySetId));
  EXPECT_EQ(bindingOnServer(), "paused");
  run(engine().resumeStudySetAsync(studySetId));
  EXPECT_EQ(bindingOnServer(), "enabled");
  run(engine().disableDeviceAsync(studySetId));
  EXPECT_EQ(bindingOnServer(), "disabled");
  run(engine().deleteCloudStudySetAsync(studySetId));
  // A deleted copy is still listed by the server, marked as deleted, so the check is on the flag
  // and not on an empty list.
  const auto cached = run(engine().refreshCloudStudySetsAsync());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_TRUE(cached.front().isCloudDeleted);
}

TEST_F(StudySetCloudCopyActionsTest, ARefreshReplacesTheCacheInTheServersOrderAndAFailedOneKeepsIt) {
  const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // This adds to the copy announced in SetUp, which is why two are listed below. The "stale" copy
  // is written to the local cache alone, so it can only disappear if the refresh replaces the
  // cache instead of merging into it.
  server().control("syncCopies", tk::Json::array({copyOf(second, "二")}));
  run(SyncLocalStore().saveCloudStudySetAsync(CloudStudySet{.studySetId = "stale", .name = "旧"}));

  const auto listed = run(engine().refreshCloudStudySetsAsync());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].studySetId, studySetId);
  EXPECT_EQ(listed[1].studySetId, second);
  // Returns the cached ids sorted. The ids are random UUIDs, so the expected list is sorted the
  // same way; the server's order is checked on the refresh's return value instead.
  const auto cached = [] {
    QStringList ids;
    for (const auto& copy : run(SyncLocalStore().getCachedCloudStudySetsAsync())) ids << copy.studySetId;
    ids.sort();
    return ids;
  };
  QStringList both = {studySetId, second};
  both.sort();
  EXPECT_EQ(cached(), both);

  server().fault({{"match", {{"path", kApi}}}, {"status", 502}});
  EXPECT_ANY_THROW(run(engine().refreshCloudStudySetsAsync()));
  EXPECT_EQ(cached(), both);

  // A successful answer with no items is different from a failure: it empties the cache, while the
  // 502 above left both copies in place.
  server().fault({{"match", {{"path", kApi}}},
                  {"body", {{"code", 0}, {"isSuccess", true}, {"data", {{"items", tk::Json::array()}}}}}});
  EXPECT_TRUE(run(engine().refreshCloudStudySetsAsync()).empty());
  EXPECT_TRUE(cached().isEmpty());
}

TEST_F(StudySetCloudCopyActionsTest, APauseDuringARunningPushOutlastsThePushsLateWrite) {
  addPendingRows(3);
  // The delay keeps the push unanswered while the pause runs to its end. The push then finishes
  // last, and its closing write must not turn "paused" back into a synced state.
  server().fault({{"match", {{"path", "/app-api/v1/sync/push"}}}, {"delayMs", 400}});
  auto push = engine().flushPendingChangesAsync(studySetId);
  // Waiting for the request to be visible is what makes the overlap certain. Without it the pause
  // could finish before the push had been sent.
  ASSERT_TRUE(eventually([&] { return !server().requestsTo("/app-api/v1/sync/push").empty(); }, "the push"));
  run(engine().pauseStudySetAsync(studySetId));
  run(std::move(push));
  const tk::Json row = settingRow();
  EXPECT_EQ(row["syncPaused"], 1);
  EXPECT_EQ(row["lastSyncStatus"], "paused");
}

TEST_F(StudySetCloudCopyActionsTest, ADeletionWaitsForTheRunningPushThenEmptiesTheJournal) {
  addPendingRows(3);
  const std::string pushPath = "/app-api/v1/sync/push";
  // The delay is 400 ms and the check below asks for a gap of at least 350 ms between the two
  // requests, which leaves 50 ms for timing differences. A deletion that did not wait would follow
  // the push almost at once.
  server().fault({{"match", {{"path", pushPath}}}, {"delayMs", 400}});
  auto push = engine().flushPendingChangesAsync(studySetId);
  ASSERT_TRUE(eventually([&] { return !server().requestsTo(pushPath).empty(); }, "the push"));
  run(engine().deleteCloudStudySetAsync(studySetId));
  run(std::move(push));

  const auto pushed = server().requestsTo(pushPath);
  const auto deleted = server().requestsTo(std::string(kApi) + "/delete-cloud");
  // Exactly one push: the deletion must not set off another one for rows it is about to remove.
  ASSERT_EQ(pushed.size(), 1u);
  ASSERT_EQ(deleted.size(), 1u);
  // The server answers the push only after its delay; the deletion came after that answer.
  EXPECT_GE(deleted[0]["t_ms"].get<double>() - pushed[0]["t_ms"].get<double>(), 350);
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_EQ(rowsOf("SyncStates"), 0u);
  const tk::Json row = settingRow();
  EXPECT_EQ(row["lastSyncStatus"], "disabled");
  EXPECT_EQ(row["syncEnabled"], 0);
  EXPECT_TRUE(row["lastSyncError"].is_null());
}

TEST_F(StudySetCloudCopyActionsTest, ADeletionOvertakenByANewerOneRaisesAfterItsCallAndWritesNothing) {
  const std::string deletePath = std::string(kApi) + "/delete-cloud";
  // Only the first deletion should be held up. The second has to overtake it and finish while the
  // first still waits for its answer.
  server().fault({{"match", {{"path", deletePath}}}, {"delayMs", 400}});
  auto first = engine().deleteCloudStudySetAsync(studySetId);
  ASSERT_TRUE(eventually([&] { return !server().requestsTo(deletePath).empty(); }, "the first deletion's call"));
  run(engine().deleteCloudStudySetAsync(studySetId));
  // Written after the newer deletion: the older one must leave it.
  addPendingRows(1);
  // Recorded after the newer deletion has written its row, so the comparison at the end shows any
  // column the older one might still touch.
  const tk::Json after = settingRow();
  try {
    run(std::move(first));
    ADD_FAILURE() << "the overtaken deletion went on";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "学习集同步状态已变化，本次同步任务已取消");
  }
  // Both calls reached the server, so the older deletion is cancelled after its own answer arrives
  // and before its local writes.
  EXPECT_EQ(server().requestsTo(deletePath).size(), 2u);
  EXPECT_EQ(pendingRows().size(), 1u);
  EXPECT_EQ(settingRow(), after);
}

TEST_F(StudySetCloudCopyActionsTest, TheSetsOwnRowIsJournaledOnlyWhileItsSyncIsOn) {
  // The local trash mark is set on purpose: the payload checked below must carry null for it, so
  // that trashing a set here does not travel to other devices.
  sql("UPDATE StudySets SET trashedAt = 5");
  const StudySet studySet = *run(StudySetRepos().getAsync(studySetId));
  // The journaled case comes last because the journal is not cleared between rounds. Placed
  // earlier, its row would make the rounds expecting zero fail.
  for (const auto& [flags, journaled] : {std::pair{"syncEnabled = 1, syncPaused = 1", 0u},
                                         std::pair{"syncEnabled = 0, syncPaused = 0", 0u},
                                         std::pair{"syncEnabled = 1, syncPaused = 0", 1u}}) {
    sql(QStringLiteral("UPDATE SyncStudySetSettings SET %1").arg(flags));
    run(engine().pushStudySetMetadataAsync(studySet));
    const auto rows = pendingRows();
    ASSERT_EQ(rows.size(), journaled) << flags;
    if (rows.empty()) continue;
    EXPECT_EQ(rows[0]["objectType"], "StudySet");
    EXPECT_EQ(rows[0]["objectId"], studySetId.toStdString());
    EXPECT_TRUE(tk::json::parse(rows[0]["payloadJson"].get<std::string>())["trashedAt"].is_null());
  }
}

TEST_F(StudySetCloudCopyActionsTest, PushingAllSetsSilentlySkipsPausedAndOffSetsAndGoesOnAfterAFailure) {
  // Creates a set with its settings and one journaled change. The flags text fills two columns, so
  // "1, 0" means enabled and not paused. Without the journal row a skipped set could not be told
  // from one that had nothing to push.
  const auto addSet = [this](const char* flags) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sql("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
        "VALUES (?, 'x', '', '', '[]', 0, 0)",
        {id.toStdString()});
    sql(QStringLiteral("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                       "lastSyncStatus) VALUES (?, %1, ?, 'pending')")
            .arg(flags),
        {id.toStdString(), id.toStdString()});
    sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, baseRevision, "
        "requiredSyncProtocolVersion, payloadSchemaVersion, payloadJson, blobRefsJson, stagedRefsJson, createdAt, "
        "retryCount) VALUES (?, ?, 'Tape', 't', 'upsert', 0, 1, 2, '{}', '[]', '[]', 0, 0)",
        {QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), id.toStdString()});
    return id.toStdString();
  };
  const std::string paused = addSet("1, 1");
  const std::string off = addSet("0, 0");
  const std::string failing = addSet("1, 0");
  const std::string healthy = addSet("1, 0");
  // The refusal is tied to one set id, so the healthy set goes through the same endpoint and still
  // succeeds.
  server().control("seed", {{"refuseSets", {{failing, "服务器拒绝"}}}});
  run(engine().flushAllPendingChangesSilentlyAsync());

  std::multiset<std::string> pushed;
  for (const auto& body : pushBodies()) pushed.insert(body["studySetId"].get<std::string>());
  EXPECT_EQ(pushed.count(paused), 0u);
  EXPECT_EQ(pushed.count(off), 0u);
  // At least one for the refused set, since it may be tried again, but exactly one for the healthy
  // set, whose change is accepted the first time.
  EXPECT_GE(pushed.count(failing), 1u);
  EXPECT_EQ(pushed.count(healthy), 1u);
  // The engine is a single instance that outlives this test, and these two ids were made up here,
  // so their sync work is reset explicitly.
  for (const auto& id : {failing, healthy}) engine()._beginExclusiveSyncReset(QString::fromStdString(id));
}

}  // namespace
