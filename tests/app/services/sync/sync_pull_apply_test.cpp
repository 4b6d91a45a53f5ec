/*
 * Drives pulls of remote changes into the local database, from the server's answers down to single
 * rows. Most tests push changes to a test server as another device, let the engine pull, and then
 * compare rows, object revisions, the pull position and the set's status. Others hand wire changes
 * straight to SyncRemoteApplyService to reach cases without a server round. The recurring rule is
 * that a pending local edit keeps its row, is rebased on the pulled revision and wins on the next
 * push.
 */
#include "middlewares/local_storage.h"
#include "services/sync/deferred_sync_queue.h"
#include "services/sync/study_set_sync_service.h"
#include "database/repos/sync_change_recorder.h"
#include "api/models/sync_protocol.h"
#include "services/sync/sync_remote_apply_service.h"
#include "controllers/sync_runtime_refresh_service.h"
#include "services/sync/sync_timing.h"
#include "toolkit/async/shared_task.h"

#include "support/captured_log.h"
#include "support/sync_engine_fixture.h"

#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tk::test::eventually;
using tk::test::run;

// The engine is one shared instance, so state it holds can carry over between the steps of a test.
StudySetSyncService& engine() { return StudySetSyncService::instance(); }

// A complete DocumentLayers row as JSON. The set id is a parameter of its own, so a test can make
// the row disagree with the change that carries it.
tk::Json layerRow(const QString& id, const QString& studySetId, const QString& name) {
  return {{"id", id.toStdString()}, {"studySetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"},
          {"name", name.toStdString()}, {"sortIndex", 0}, {"isVisible", 1}, {"isLocked", 0},
          {"creationTime", 1}, {"lastUpdateTime", 1}};
}

// A change as the server hands it out; revision 1 unless given.
tk::Json wireChange(const QString& type, const QString& id, const tk::Json& row, qint64 revision = 1,
                    const QString& operation = QStringLiteral("upsert")) {
  // The payload travels as text inside the change and is labelled with the type's current schema
  // version, so no migration gets in the way of what a test looks at.
  return {{"objectType", type.toStdString()}, {"objectId", id.toStdString()}, {"operation", operation.toStdString()},
          {"revision", revision}, {"payloadSchemaVersion", payloadSchemaVersionForObjectType(type)},
          {"payloadJson", row.dump()}};
}

// Adds shortcuts for the server, the database and the apply service to the engine fixture. The
// fixture's own set-up has to run first, since it prepares what the device id is read from.
class SyncPullApplyTest : public tk::test::SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    // The id under which this device pushes. A change sent to the server under the same id counts
    // as the device's own.
    deviceId = run(LocalStorage::ensureDeviceIdAsync());
  }
  // Accepted on the server as a push of another device.
  void remotePush(const std::vector<tk::Json>& changes, const QString& device = QStringLiteral("device-b")) {
    server().control("syncRemotePush", {{"studySetId", studySetId.toStdString()},
                                        {"deviceId", device.toStdString()},
                                        {"changes", changes}});
  }
  // Changes how the server answers for this study set only; the settings are keyed by its id.
  void knobs(const tk::Json& values) { server().control("syncKnobs", {{studySetId.toStdString(), values}}); }
  // Reads the stored position through a fresh store, so the answer comes from the database and not
  // from the engine's memory.
  qint64 pulledSeq() { return run(SyncLocalStore().getLastPulledSeqAsync(studySetId)); }
  tk::SqlRows layers() {
    return sql("SELECT id, name, studySetId FROM DocumentLayers WHERE studySetId = ? ORDER BY id", {studySetId.toStdString()});
  }
  qint64 revisionOf(const QString& type, const QString& id) {
    return run(SyncLocalStore().getObjectRevisionAsync(id, type, studySetId));
  }
  void insertLayer(const QString& id, const QString& name) {
    // Plain SQL goes past the change recorder, so the row exists without a journal entry. Tests
    // that need a pending edit enqueue it separately.
    sql("INSERT INTO DocumentLayers (id, studySetId, filePathName, name, sortIndex, isVisible, isLocked, creationTime, "
        "lastUpdateTime) VALUES (?, ?, 'doc.pdf', ?, 0, 1, 0, 1, 1)",
        {id.toStdString(), studySetId.toStdString(), name.toStdString()});
  }
  // Applies wire changes without the server or the engine's pull, and returns the counts of
  // applied, skipped and rejected changes.
  SyncRemoteApplyService::_RemoteApplyResult applyDirectly(std::vector<tk::Json> wire,
                                                          SyncRemoteApplyService::ApplyOptions options = {}) {
    std::vector<PulledSyncChange> changes;
    for (auto& change : wire) {
      // The set id is filled in only where it is missing, so a test can deliver a change that
      // names another set.
      if (!change.contains("studySetId")) change["studySetId"] = studySetId.toStdString();
      changes.push_back(PulledSyncChange::fromJson(change));
    }
    SyncRemoteApplyService service;
    return run(service.applyChangesAsync(studySetId, std::move(changes), std::move(options)));
  }

  QString deviceId;
};

// Sends one change more than a page holds, plus one made by this very device, to cover paging, the
// skipping of own changes and the final position.
TEST_F(SyncPullApplyTest, APullAppliesOtherDevicesPagesUnjournaledAndStoresTheLastSequence) {
  std::vector<tk::Json> changes;
  for (int i = 0; i < 501; ++i) {
    const QString id = QStringLiteral("layer-%1").arg(i, 3, 10, QLatin1Char('0'));
    changes.push_back(wireChange("DocumentLayer", id, layerRow(id, studySetId, "远端")));
  }
  remotePush(changes);
  remotePush({wireChange("DocumentLayer", "mine", layerRow("mine", studySetId, "本机"))}, deviceId);

  const SyncPullOutcome outcome = run(engine().pullBeforeOpenAsync(studySetId));
  EXPECT_TRUE(outcome.changed);
  EXPECT_FALSE(outcome.bootstrapped);
  EXPECT_EQ(outcome.objectTypes, QSet<QString>{"DocumentLayer"});
  const auto pulls = server().requestsTo("/app-api/v1/sync/pull");
  // 501 foreign changes and one own change make 502. The first page ends at 500, so the second
  // request asks for what follows it.
  ASSERT_EQ(pulls.size(), 2u);
  EXPECT_EQ(tk::json::parse(pulls[1]["rawBody"].get<std::string>())["afterSeq"], 500);
  EXPECT_EQ(layers().size(), 501u) << "this device's own change is not applied again";
  EXPECT_EQ(revisionOf("DocumentLayer", "layer-000"), 1);
  // The own change is not applied but still moves the position to 502; otherwise it would be
  // fetched again on the next pull.
  EXPECT_EQ(pulledSeq(), 502);
  // Applied remote rows must not enter the journal, or they would be pushed back to the server as
  // local edits.
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_EQ(status(), "synced");
  // The open history of the set no longer matches its rows, so it has to be marked stale.
  EXPECT_TRUE(SyncRuntimeRefreshService::instance()._historyStaleStudySets.contains(studySetId));

  // Nothing newer: one more request, nothing applied.
  EXPECT_FALSE(run(engine().pullBeforeOpenAsync(studySetId)).changed);
}

// A local rename and a remote rename meet on the same layer, with the local one still in the
// journal when the pull runs.
TEST_F(SyncPullApplyTest, APendingLocalEditKeepsItsRowAndWinsOnThePushThatFollows) {
  insertLayer("shared", "本机改名");
  run(engine().enqueueObjectChangeAsync("shared", "DocumentLayer", "upsert",
                                        QString::fromStdString(layerRow("shared", studySetId, "本机改名").dump()),
                                        studySetId, false));
  remotePush({wireChange("DocumentLayer", "shared", layerRow("shared", studySetId, "远端改名"))});

  run(engine().pullBeforeOpenAsync(studySetId));
  // The remote name is not written, yet its revision is taken over as the new base for the local
  // edit.
  EXPECT_EQ(layers().at(0)["name"], "本机改名");
  const auto pushes = pushBodies();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["changes"][0]["baseRevision"], 1) << "rebased on the pulled revision";
  EXPECT_TRUE(pendingRows().empty()) << "accepted, not a conflict";
  // The remote change took revision 1, and the local edit pushed on top of it gets 2.
  EXPECT_EQ(revisionOf("DocumentLayer", "shared"), 2);
  EXPECT_EQ(status(), "synced");
}

// Here the conflict arises while a push is already under way: its base is outdated by the time the
// server looks at it.
TEST_F(SyncPullApplyTest, APullDuringAPushTheServerRefusesLeavesTheLocalEditToWinAtOnce) {
  insertLayer("shared", "本机改名");
  run(engine().enqueueObjectChangeAsync("shared", "DocumentLayer", "upsert",
                                        QString::fromStdString(layerRow("shared", studySetId, "本机改名").dump()),
                                        studySetId, false));
  // Half a second of delay leaves room for the other device's change to be accepted before this
  // push is handled.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/sync/push"}}}, {"delayMs", 500}});
  // The push is started but not awaited, so the next steps can happen while it runs.
  const tk::SharedTask<bool> pushing(engine().flushPendingChangesAsync(studySetId));
  // Waiting until the server has recorded the request makes sure the remote change lands after the
  // push has left, not before.
  ASSERT_TRUE(eventually([&] { return pushBodies().size() == 1; }, "the push on its way"));
  remotePush({wireChange("DocumentLayer", "shared", layerRow("shared", studySetId, "远端改名"))});
  run(engine().pullBeforeOpenAsync(studySetId));
  // The second push starts by itself, so the test polls for the final status instead of awaiting a
  // task.
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the refused edit's next push"));
  EXPECT_EQ(layers().at(0)["name"], "本机改名");
  EXPECT_TRUE(pendingRows().empty());
  const auto pushes = pushBodies();
  ASSERT_EQ(pushes.size(), 2u);
  // The retry carries the revision the pull brought in, which is why it is accepted and ends at
  // revision 2.
  EXPECT_EQ(pushes[1]["changes"][0]["baseRevision"], 1);
  EXPECT_EQ(revisionOf("DocumentLayer", "shared"), 2);
}

// Covers an edit that is recorded but not yet in the journal. The pull has to take the waiting
// queue into account too, or it would overwrite the row.
TEST_F(SyncPullApplyTest, APulledChangeOfAnObjectWhoseEditWaitsForTheJournalKeepsTheEditWhichWins) {
  // An hour of debounce keeps the edit in the queue until the test flushes it.
  SyncTiming::current().recordDebounce = std::chrono::hours(1);
  const auto queue = std::make_shared<DeferredSyncQueue>(StudySetSyncService::shared());
  const auto previous = SyncChangeRecorder::setSink(queue);
  // The sink is global, so the guard puts the previous one back even when an assertion leaves the
  // test early.
  const auto restore = qScopeGuard([&] { SyncChangeRecorder::setSink(previous); });
  insertLayer("shared", "本机改名");
  SyncChangeRecorder::recordUpsertAsync("shared", "DocumentLayer", layerRow("shared", studySetId, "本机改名"),
                                        studySetId);
  remotePush({wireChange("DocumentLayer", "shared", layerRow("shared", studySetId, "远端改名"))});

  run(engine().pullBeforeOpenAsync(studySetId));
  EXPECT_EQ(layers().at(0)["name"], "本机改名") << "the waiting edit keeps its row";
  EXPECT_EQ(revisionOf("DocumentLayer", "shared"), 1);
  // Writes the waiting edit to the journal; only then does the flush below have something to push.
  run(queue->flushWithinAsync(std::chrono::seconds(10)));
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  const auto pushes = pushBodies();
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes.back()["changes"][0]["baseRevision"], 1) << "on the pulled revision";
  EXPECT_EQ(layers().at(0)["name"], "本机改名");
  EXPECT_TRUE(pendingRows().empty());
}

// Applies five changes at once. Two belong to the set, each with fields that must not be written,
// and three point to another set in different ways.
TEST_F(SyncPullApplyTest, RowsFromTheWireNeverLeaveTheSetOrTakeItsFolderOwnerOrTrash) {
  const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Gives the local set an owner and an empty trash time, so that a value taken from the wire
  // would be noticed.
  sql("UPDATE StudySets SET ownerAccountId = 'me', trashedAt = NULL WHERE id = ?", {studySetId.toStdString()});
  tk::Json hostile = layerRow("keys", studySetId, "列名");
  // The name arrives in capitals and must still find its column, because SQLite compares column
  // names without regard to case.
  hostile["NAME"] = "大小写不同的列";
  hostile.erase("name");
  // Keys of the payload could become column names in a statement. One that matches no column has
  // to be dropped, and the table must still be there afterwards.
  hostile["name\" = 1; DROP TABLE DocumentLayers; --"] = "x";
  const tk::Json set = {{"id", studySetId.toStdString()}, {"name", "远端名"}, {"dir", "/etc"},
                        {"ownerAccountId", "intruder"}, {"trashedAt", 5}, {"creationTime", 1}, {"lastOpenTime", 1}};
  const tk::Json strangerSet = {{"id", other.toStdString()}, {"name", "他人"}, {"dir", "/tmp"},
                                {"creationTime", 1}, {"lastOpenTime", 1}};

  tk::Json elsewhere = wireChange("DocumentLayer", "elsewhere", layerRow("elsewhere", studySetId, "别的页"));
  // The row names this set while the change around it names another. The layer called "foreign" is
  // the reverse, so both places have to be checked.
  elsewhere["studySetId"] = other.toStdString();

  const auto result = applyDirectly({
      wireChange("DocumentLayer", "keys", hostile),
      wireChange("DocumentLayer", "foreign", layerRow("foreign", other, "别的集")),
      elsewhere,
      wireChange("StudySet", studySetId, set),
      wireChange("StudySet", other, strangerSet),
  });

  // The three are the foreign layer, the misaddressed layer and the stranger's set. Dropping a
  // single key does not reject the change it came in.
  EXPECT_EQ(result.rejectedCount, 3);
  const auto rows = layers();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "大小写不同的列");
  const tk::Json local = sql("SELECT * FROM StudySets WHERE id = ?", {studySetId.toStdString()}).at(0);
  EXPECT_EQ(local["name"], "远端名");
  // The folder, owner and trash time belong to this device, so only the name is taken over from
  // the remote set.
  EXPECT_EQ(local["dir"], setDir.toStdString());
  EXPECT_EQ(local["ownerAccountId"], "me");
  EXPECT_TRUE(local["trashedAt"].is_null());
  EXPECT_TRUE(sql("SELECT id FROM StudySets WHERE id = ?", {other.toStdString()}).empty());
  EXPECT_TRUE(sql("SELECT id FROM DocumentLayers WHERE studySetId = ?", {other.toStdString()}).empty());
}

// Rebuilds the set from a snapshot. Rows that the snapshot lacks are deleted, except where a local
// edit is still pending.
TEST_F(SyncPullApplyTest, ABootstrapWritesBatchesPerTableAndDropsRowsOtherDevicesDeleted) {
  insertLayer("gone", "别处已删");
  // Missing from the snapshot just like "gone", but protected by the journal entry made next.
  insertLayer("local-edit", "待推送");
  run(engine().enqueueObjectChangeAsync("local-edit", "DocumentLayer", "upsert",
                                        QString::fromStdString(layerRow("local-edit", studySetId, "待推送").dump()),
                                        studySetId, false));
  std::vector<tk::Json> snapshot = {wireChange(
      "StudySet", studySetId,
      {{"id", studySetId.toStdString()}, {"name", "集"}, {"dir", "x"}, {"creationTime", 1}, {"lastOpenTime", 1}})};
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("doc%1.pdf").arg(i);
    snapshot.push_back(wireChange("StudyDocument", name,
                                  {{"studysetId", studySetId.toStdString()}, {"filePathName", name.toStdString()},
                                   {"aliasName", "文"}, {"type", 0}, {"creationTime", 1}, {"kuotuLeft", 0},
                                   {"kuotuRight", 0}}));
  }
  for (int i = 0; i < 120; ++i) {
    const QString id = QStringLiteral("l%1").arg(i);
    snapshot.push_back(wireChange("DocumentLayer", id, layerRow(id, studySetId, "层")));
  }
  remotePush(snapshot);
  // Makes the server ask for a rebuild instead of handing out single changes.
  knobs({{"needBootstrap", true}});

  tk::test::CapturedLog log;
  const SyncPullOutcome outcome = run(engine().pullBeforeOpenAsync(studySetId));
  EXPECT_TRUE(outcome.bootstrapped);
  // The log line shows that rows were written grouped by table: 1 set, 3 documents and 120 layers,
  // with 124 revisions stored for them.
  EXPECT_TRUE(log.lines.filter("applyMode=snapshot_batch, tableGroups=StudySet:1|StudyDocument:3|DocumentLayer:120, "
                               "stateRows=124")
                  .size() == 1)
      << log.lines.join('\n').toStdString();
  const auto rows = layers();
  // 120 layers from the snapshot plus the pending local one.
  EXPECT_EQ(rows.size(), 121u);
  EXPECT_TRUE(sql("SELECT id FROM DocumentLayers WHERE id = 'gone'").empty());
  EXPECT_EQ(sql("SELECT name FROM DocumentLayers WHERE id = 'local-edit'").at(0)["name"], "待推送");
  // The payload had no position, so the column is filled with an empty text instead of failing the
  // insert.
  EXPECT_EQ(sql("SELECT position FROM StudyDocuments WHERE studysetId = ? AND filePathName = 'doc0.pdf'",
                {studySetId.toStdString()}).at(0)["position"], "");
  EXPECT_EQ(pulledSeq(), 124);
  EXPECT_EQ(pushBodies().size(), 1u) << "the pending edit is pushed after the rebuild";

  // A snapshot holding a delete is applied change by change.
  log.lines.clear();
  // Revision 9 lies above the stored 1, so the delete is not skipped as already applied. Grouping
  // by table would lose the order between deletes and upserts.
  applyDirectly({wireChange("DocumentLayer", "l0", tk::Json::object(), 9, "delete")}, {.applyAsSnapshot = true});
  EXPECT_EQ(log.lines.filter("applyMode=ordered_fallback_delete").size(), 1);
  EXPECT_TRUE(sql("SELECT id FROM DocumentLayers WHERE id = 'l0'").empty());
}

// A snapshot may repeat what the device already has. Such objects are skipped, but they still
// count as present when missing rows are removed.
TEST_F(SyncPullApplyTest, ASnapshotSkipsObjectsAtTheirAppliedRevisionKeepsTheirRowsAndWritesTheRestInOrder) {
  insertLayer("current", "本机");
  insertLayer("stale", "旧");
  // "current" is stored at the same revision the snapshot brings, 5, while "stale" is at 1 and the
  // snapshot brings 2.
  sql("INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision) VALUES (?, 'DocumentLayer', 'current', 5), "
      "(?, 'DocumentLayer', 'stale', 1)",
      {studySetId.toStdString(), studySetId.toStdString()});
  tk::test::CapturedLog log;
  // With replaceMissing set, a row absent from the snapshot is deleted. If skipped objects were
  // forgotten at this point, "current" would be lost.
  const auto result = applyDirectly(
      {wireChange("DocumentLayer", "current", layerRow("current", studySetId, "云端旧"), 5),
       wireChange("StudyDocument", "doc.pdf",
                  {{"studysetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"}, {"aliasName", "文"},
                   {"type", 0}, {"creationTime", 1}, {"kuotuLeft", 0}, {"kuotuRight", 0}}),
       wireChange("DocumentLayer", "stale", layerRow("stale", studySetId, "云端新"), 2),
       wireChange("DocumentLayer", "new", layerRow("new", studySetId, "新"))},
      {.applyAsSnapshot = true, .replaceMissing = true});

  EXPECT_EQ(result.skippedCount, 1);
  // The document, the stale layer and the new layer are written.
  EXPECT_EQ(result.appliedCount, 3);
  EXPECT_EQ(result.deletedMissingCount, 0) << "a skipped object is still part of the snapshot";
  EXPECT_EQ(log.lines.filter("tableGroups=StudyDocument:1|DocumentLayer:2,").size(), 1)
      << log.lines.join('\n').toStdString();
  const auto rows = layers();
  ASSERT_EQ(rows.size(), 3u);
  // The rows come sorted by id: current, new, stale. The first keeps its local name because its
  // change was skipped.
  EXPECT_EQ(rows[0]["name"], "本机");
  EXPECT_EQ(rows[1]["name"], "新");
  EXPECT_EQ(rows[2]["name"], "云端新");
  EXPECT_EQ(revisionOf("DocumentLayer", "current"), 5);
  EXPECT_EQ(revisionOf("DocumentLayer", "stale"), 2);
}

// The set id takes part in building folder paths, so an id with path parts in it must be turned
// away before anything is fetched or written.
TEST_F(SyncPullApplyTest, ASetIdThatIsNoUuidNamesNoFolderAndIsNeitherPulledNorWritten) {
  const QString outside = QStringLiteral("../") + studySetId;
  // The engine quietly reports that nothing changed and sends no request.
  EXPECT_FALSE(run(engine().pullBeforeOpenAsync(outside)).changed);
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/pull").empty());
  tk::Json wire = wireChange("DocumentLayer", "a", layerRow("a", outside, "甲"));
  wire["studySetId"] = outside.toStdString();
  std::vector<PulledSyncChange> changes = {PulledSyncChange::fromJson(wire)};
  SyncRemoteApplyService service;
  // The apply service checks for itself and throws, so the rule also holds for callers that do not
  // go through the engine.
  EXPECT_ANY_THROW(run(service.applyChangesAsync(outside, std::move(changes))));
  EXPECT_TRUE(sql("SELECT id FROM DocumentLayers").empty());
}

// One way the server can answer a pull, and the state it must lead to. The check runs after the
// pull and reads the database through the fixture it captures.
struct PullCase {
  const char* name;
  tk::Json knobs;
  // Whether another device has pushed one layer before the pull, so that there is something to
  // fetch.
  bool seedChange;
  std::function<void(const SyncPullOutcome&)> check;
};

TEST_F(SyncPullApplyTest, PullAnswersEndInTheirOwnStates) {
  const std::vector<PullCase> cases = {
      {"an empty page that claims more keeps the position", {{"emptyPageWithMore", true}}, true,
       [this](const SyncPullOutcome& outcome) {
         EXPECT_FALSE(outcome.changed);
         // The answer claimed more pages without giving a change. The position stays at 0, so the
         // seeded change can still be fetched later.
         EXPECT_EQ(pulledSeq(), 0);
         EXPECT_EQ(status(), "synced");
       }},
      {"a deleted cloud copy asks the user and pushes nothing", {{"cloudDeleted", true}}, true,
       [this](const SyncPullOutcome& outcome) {
         EXPECT_TRUE(outcome.cloudDeleted);
         // The status waits for the user's choice between keeping and deleting the local copy;
         // until then sync is switched off.
         EXPECT_EQ(status(), "deletePending");
         EXPECT_EQ(settingRow()["lastSyncError"], "该云端学习集已被其他设备删除，请选择保留本机或同步删除本机副本");
         EXPECT_EQ(settingRow()["syncEnabled"], 0);
         EXPECT_TRUE(pushBodies().empty());
       }},
      {"a missing server file is mended by a bootstrap",
       {{"pullFailure", {{"code", 1901}, {"message", "文件不存在"}}}}, true,
       [this](const SyncPullOutcome& outcome) {
         // Business code 1901 does not end as a failure here: the engine turns to a full rebuild,
         // which brings the one seeded layer and its position.
         EXPECT_TRUE(outcome.bootstrapped);
         EXPECT_EQ(layers().size(), 1u);
         EXPECT_EQ(pulledSeq(), 1);
         EXPECT_EQ(status(), "synced");
       }},
      {"any other server failure is recorded, not raised",
       {{"pullFailure", {{"code", 1000}, {"message", "服务繁忙"}}}}, false,
       [this](const SyncPullOutcome& outcome) {
         EXPECT_FALSE(outcome.changed);
         // The error reaches the setting row and not the caller, so run() returns an ordinary
         // outcome that reports no change.
         EXPECT_EQ(status(), "failed");
         EXPECT_EQ(settingRow()["lastSyncError"], "服务繁忙");
       }},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    server().control("reset");
    signIn();
    bindCloudCopy(studySetId);
    // Earlier cases leave layers, positions, revisions and a failed or disabled setting behind.
    // Clearing them keeps the result of a case independent of its place in the list.
    sql("DELETE FROM DocumentLayers");
    sql("DELETE FROM SyncStates");
    sql("DELETE FROM SyncObjectStates");
    sql("UPDATE SyncStudySetSettings SET syncEnabled = 1, syncPaused = 0, lastSyncStatus = 'synced', "
        "lastSyncError = NULL WHERE studySetId = ?",
        {studySetId.toStdString()});
    if (testCase.seedChange) remotePush({wireChange("DocumentLayer", "a", layerRow("a", studySetId, "甲"))});
    knobs(testCase.knobs);
    testCase.check(run(engine().pullBeforeOpenAsync(studySetId)));
  }
}

// Two callers ask at the same moment, and a reset of the set begins while the shared request is
// still unanswered.
TEST_F(SyncPullApplyTest, CallersShareOnePullAndAResetMeanwhileAbandonsIt) {
  remotePush({wireChange("DocumentLayer", "a", layerRow("a", studySetId, "甲"))});
  // The answer takes 300 milliseconds and the reset comes after 100, so the reset falls inside the
  // request.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/sync/pull"}}}, {"times", 1}, {"delayMs", 300}});
  auto first = engine().pullBeforeOpenAsync(studySetId);
  auto second = engine().pullBeforeOpenAsync(studySetId);
  // The timer fires only once an event loop runs, which happens while the first pull is awaited
  // below.
  QTimer::singleShot(100, [this] { engine()._beginExclusiveSyncReset(studySetId); });
  const SyncPullOutcome a = run(std::move(first));
  const SyncPullOutcome b = run(std::move(second));
  // The second caller joined the running pull instead of sending a request of its own.
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/pull").size(), 1u);
  EXPECT_FALSE(a.changed);
  EXPECT_FALSE(b.changed);
  EXPECT_TRUE(layers().empty()) << "nothing is written after the reset";
  // The position must stay at 0 as well. If it moved on without the rows, the change would be
  // passed over by later pulls.
  EXPECT_EQ(pulledSeq(), 0);
  // An abandoned pull is no failure, so the status remains as it was.
  EXPECT_EQ(status(), "synced");
}

}  // namespace
