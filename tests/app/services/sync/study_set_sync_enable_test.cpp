/*
 * Tests switching sync on for a local study set: the journal is reset, this device is bound on the
 * server, each object is written to the journal as an initial snapshot, and the push runs on in
 * the background until the status is "synced". insertContent fills the database and returns the
 * objects that should arrive, which the tests compare with what the server was sent. Further tests
 * stop the process midway through a broken table, a deletion, a missing login or a refused
 * binding. They check which local state is left, and that a recovery can complete the snapshot.
 */
#include "database/repos/study_set_repos.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_failure_recovery.h"
#include "base/state_error.h"

#include "app/database/schema_row.h"
#include "support/captured_log.h"
#include "support/sync_engine_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

using tk::test::eventually;
using tk::test::insertRow;
using tk::test::run;
using ObjectKeys = std::multiset<std::pair<std::string, std::string>>;

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

// The recovery's enabling is the real one.
class EnablingRemote : public SyncRemoteOperations {
 public:
  // Enabling is forwarded to the shared engine, while the other operations below do nothing.
  // Whatever the recovery sends to the server therefore comes from this call.
  QCoro::Task<void> enableStudySetAsync(StudySet studySet) override {
    co_await engine().enableStudySetAsync(studySet);
  }
  QCoro::Task<SyncPullOutcome> pullBeforeOpenAsync(QString studySetId) override {
    co_return SyncPullOutcome{.studySetId = studySetId};
  }
  QCoro::Task<bool> syncRealtimeConnectionForCurrentStateAsync() override { co_return true; }
  QCoro::Task<void> refreshPagesAfterPullIfNeededAsync(SyncPullOutcome) override { co_return; }
};

class StudySetSyncEnableTest : public tk::test::SyncEngineFixture {
 protected:
  // Reads the row again on each call, so changes the test has made by SQL are included. The set
  // must exist, since the result is dereferenced unchecked.
  StudySet studySet() { return *run(StudySetRepos().getAsync(studySetId)); }
  void writeFile(const QString& relative, qsizetype bytes) {
    const QString path = QDir(setDir).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper, and it requires a function returning void, so the
    // calling test would go on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
  }
  // One object of most kinds, a document with its file, strokes enough for
  // three pages, and a review record of another set that is not this one's.
  ObjectKeys insertContent(int strokes) {
    // Builds the expected objects alongside the rows. The set's own row is among them, and a
    // canvas configuration has no id of its own: its key joins the set and the file, as in
    // "<set>::canvas1".
    const std::string s = studySetId.toStdString();
    writeFile("a.pdf", 3000);
    insertRow("StudyDocuments", {{"studysetId", s}, {"filePathName", "a.pdf"}, {"type", 0}});
    insertRow("Tapes", {{"id", "tape1"}, {"studySetId", s}});
    insertRow("InfiniteCanvasConfigs", {{"studySetId", s}, {"filePathName", "canvas1"}});
    insertRow("MindMaps", {{"id", "map1"}, {"studySetId", s}, {"name", "m"}});
    insertRow("ReviewCardGroups", {{"id", "group1"}, {"studySetId", s}, {"name", "g"}});
    insertRow("ReviewCards", {{"id", "rc1"}, {"groupId", "group1"}, {"studySetId", s}});
    // A review record does not name its set. It belongs to this one only through its card, which
    // is why a second record hangs on a card of the set "other" and is left out of the expected
    // objects.
    insertRow("ReviewRecords", {{"id", "r1"}, {"reviewCardId", "rc1"}});
    insertRow("ReviewCards", {{"id", "rc-other"}, {"groupId", "g"}, {"studySetId", "other"}});
    insertRow("ReviewRecords", {{"id", "r-other"}, {"reviewCardId", "rc-other"}});
    ObjectKeys expected = {{"StudySet", s},     {"StudyDocument", "a.pdf"}, {"Tape", "tape1"},
                           {"InfiniteCanvasConfig", s + "::canvas1"},       {"MindMap", "map1"},
                           {"ReviewCardGroup", "group1"}, {"ReviewCard", "rc1"}, {"ReviewRecord", "r1"}};
    // The statements are collected and run as one batch, which matters with up to 3000 strokes.
    std::vector<tk::SqlStatement> rows;
    for (int i = 0; i < strokes; ++i) {
      const std::string id = "stroke-" + std::to_string(i);
      rows.push_back({"INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, "
                      "color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, "
                      "height, creationTime, lastUpdateTime) "
                      "VALUES (?, ?, 'a.pdf', 'layer', 1, 0, 0, 255, 1.0, 255, '[]', 0, 0, 0, 1, 1, 0, 0)",
                      {id, s}});
      expected.insert({"DrawPath", id});
    }
    run(tk::test::database()->batch(std::move(rows)));
    return expected;
  }
  // Counts repeats because the result is a multiset. An object pushed twice appears twice and
  // breaks the comparison, just as a missing one does.
  ObjectKeys pushedObjects() {
    ObjectKeys pushed;
    for (const auto& body : pushBodies()) {
      for (const auto& change : body["changes"]) {
        pushed.insert({change["objectType"].get<std::string>(), change["objectId"].get<std::string>()});
      }
    }
    return pushed;
  }
  static QStringList enableLines(const QStringList& lines) {
    return lines.filter(QRegularExpression(QStringLiteral("^\\[SyncEnable\\] ")));
  }
  // Reduces a log line to "stage/status", for example "enable_binding/success". The patterns are
  // case-sensitive, so "bindingStatus=enabled" in the same line is not taken for the status.
  static QString stageOf(const QString& line) {
    return QRegularExpression(QStringLiteral("stage=([a-z_]+), .*status=([a-z]+)")).match(line).captured(1) + "/" +
           QRegularExpression(QStringLiteral("status=([a-z]+)")).match(line).captured(1);
  }
  // Expects exactly one binding request. With none it returns null instead of reading past the
  // end, so the test fails on its checks.
  tk::Json enableBody() {
    const auto requests = server().requestsTo("/app-api/v1/sync/study-sets/enable");
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? tk::Json() : tk::json::parse(requests[0]["rawBody"].get<std::string>());
  }
};

TEST_F(StudySetSyncEnableTest, EnablingBindsFirstJournalsEveryObjectOnceAndDrainsToSynced) {
  // Left by an earlier enabling: none of it may survive.
  addPendingRows(3, "Tape");
  // The enabled set is in the trash locally. The pushed payload must not say so, and this is
  // checked further down.
  sql("UPDATE StudySets SET trashedAt = 5");
  const ObjectKeys expected = insertContent(1200);
  // This file must not count towards the cloud size. The expected 3000 bytes are a.pdf alone;
  // including this one would give 53000.
  writeFile(".undo/old.pdf", 50000);

  tk::test::CapturedLog log;
  run(engine().enableStudySetAsync(studySet()));
  // Enabling returns once the journal is written and the push is queued, so the test has to wait
  // for the background work before it looks at the server.
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the drain after enabling", 20000));

  EXPECT_EQ(pushedObjects(), expected);
  const tk::Json body = enableBody();
  EXPECT_EQ(body["cloudSizeBytes"], 3000);
  EXPECT_EQ(body["name"], "集");
  EXPECT_FALSE(body["deviceName"].get<std::string>().empty());
  const tk::Json requests = server().requests();
  std::vector<std::string> order;
  // Keeps the sync paths only and folds neighbouring repeats into one, so several pushes in a row
  // count as a single step.
  for (const auto& request : requests) {
    const std::string path = request["path"];
    if (!path.starts_with("/app-api/v1/sync/")) continue;
    if (order.empty() || order.back() != path) order.push_back(path);
  }
  // The binding comes before any push, and the list of copies is refreshed directly after it.
  EXPECT_EQ(order.at(0), "/app-api/v1/sync/study-sets/enable");
  EXPECT_EQ(order.at(1), "/app-api/v1/sync/study-sets");
  for (const auto& body : pushBodies()) {
    for (const auto& change : body["changes"]) {
      if (change["objectType"] != "StudySet") continue;
      const tk::Json payload = tk::json::parse(change["payloadJson"].get<std::string>());
      EXPECT_TRUE(payload["trashedAt"].is_null());
      // The folder is specific to this device and must not be sent to others.
      EXPECT_FALSE(payload.contains("dir"));
    }
  }
  EXPECT_EQ(sql("SELECT * FROM CloudStudySetCache WHERE studySetId = ?", {studySetId.toStdString()}).size(), 1u);
  const tk::Json setting = settingRow();
  EXPECT_EQ(setting["syncEnabled"], 1);
  EXPECT_TRUE(setting["lastSyncError"].is_null());

  QStringList stages;
  // The lines for single batches are left out because their number depends on how the rows are
  // divided. They are checked separately with a lower bound.
  for (const QString& line : enableLines(log.lines)) {
    if (!line.contains("stage=enqueue_initial_batch_insert")) stages << stageOf(line);
  }
  QStringList expectedStages = {"start/start",          "reset_local_sync_artifacts/success",
                                "estimate_cloud_size/success", "enable_binding/success",
                                "enqueue_metadata/success",    "enqueue_initial_snapshot/start"};
  // One line for each of the 22 object tables, including those without rows. Adding a table to the
  // snapshot changes this number and the two counts in the next test.
  for (int table = 0; table < 22; ++table) expectedStages << "enqueue_initial_table/success";
  expectedStages << "enqueue_initial_snapshot/success" << "complete/queued";
  EXPECT_EQ(stages, expectedStages);
  const QStringList lines = enableLines(log.lines);
  EXPECT_EQ(lines.filter("objectType=DrawPath, tableName=DrawPaths, rows=1200, enqueued=1200, mode=paged, "
                         "fileBearing=false").size(), 1);
  // The 1200 strokes must be split into at least three batches, which shows that they are not
  // loaded in one piece.
  EXPECT_GE(lines.filter("stage=enqueue_initial_batch_insert, ").filter("objectType=DrawPath, rows=").size(), 3);
  EXPECT_EQ(lines.filter("objectType=StudyDocument, tableName=StudyDocuments, rows=1, enqueued=1, mode=ordered, "
                         "fileBearing=true").size(), 1);
  EXPECT_EQ(lines.filter("objectType=ReviewRecord, tableName=ReviewRecords, rows=1, enqueued=1").size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("bindingStatus=enabled")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("flushMode=background_immediate")).size(), 1);
}

TEST_F(StudySetSyncEnableTest, AnEmptySetWithoutAFolderJournalsOnlyItsOwnRowAndCountsEveryTypeAtZero) {
  // Without a settings row, enabling has to create one instead of updating what is there.
  sql("DELETE FROM SyncStudySetSettings");
  // With no folder the size estimate must come to 0 instead of failing.
  QDir(setDir).removeRecursively();
  tk::test::CapturedLog log;
  run(engine().enableStudySetAsync(studySet()));
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the drain after enabling"));
  EXPECT_EQ(pushedObjects(), (ObjectKeys{{"StudySet", studySetId.toStdString()}}));
  EXPECT_EQ(enableBody()["cloudSizeBytes"], 0);
  // The snapshot logs a start and an end line under the same stage. Only the end line has
  // totalRows, so the second filter picks it out.
  const QStringList done = enableLines(log.lines).filter("stage=enqueue_initial_snapshot, ").filter("totalRows=");
  ASSERT_EQ(done.size(), 1);
  const QString types = done[0].section("objectTypes=", 1);
  EXPECT_EQ(types.split('|').size(), 22) << types.toStdString();
  // Each entry must end in ":0". The set's own row is pushed nevertheless, because it is journaled
  // in a separate step and does not count here.
  EXPECT_EQ(types.split('|').filter(QRegularExpression(":0$")).size(), 22) << types.toStdString();
  EXPECT_TRUE(done[0].contains("totalRows=0, "));
}

TEST_F(StudySetSyncEnableTest, ABatchSkipsRowsWithoutAnIdYetDatesEachRowByItsPosition) {
  // The middle row has no id. It is skipped but keeps its place: "a" is at position 0 and "c" at
  // position 2, so their times differ by 2 and not by 1.
  const tk::SqlRows rows = {{{"id", "a"}}, {{"name", "no id"}}, {{"id", "c"}}};
  // The callback gives an empty id when the row has none, and that is what makes the batch leave
  // the row out.
  EXPECT_EQ(run(engine()._enqueueInitialRowsBatchAsync(
                "Tape", [](const QString&, const tk::Json& row) { return QString::fromStdString(row.value("id", "")); },
                rows, studySetId)),
            2);
  const auto journal = pendingRows();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1]["createdAt"].get<qint64>() - journal[0]["createdAt"].get<qint64>(), 2);
  EXPECT_EQ(journal[0]["payloadSchemaVersion"], 2);
  EXPECT_EQ(journal[0]["baseRevision"], 0);
}

TEST_F(StudySetSyncEnableTest, ASnapshotThatStopsHalfWayIsHeldBackAndWrittenWholeByTheRecovery) {
  const ObjectKeys expected = insertContent(10);
  // Renaming the table makes the snapshot fail on reaching it. Tables handled earlier have already
  // been journaled, so the journal is left partly filled.
  sql("ALTER TABLE Tapes RENAME TO TapesAway");
  EXPECT_ANY_THROW(run(engine().enableStudySetAsync(studySet())));
  // Sync stays switched on although the enabling threw. The special error code marks the journal
  // as incomplete, and the push attempt below must respect it.
  tk::Json setting = settingRow();
  EXPECT_EQ(setting["syncEnabled"], 1);
  EXPECT_EQ(setting["lastSyncStatus"], "failed");
  EXPECT_EQ(setting["lastSyncErrorCode"], "SYNC-INITIAL-SNAPSHOT");
  EXPECT_FALSE(pendingRows().empty());

  // Neither a push nor a new edit lets the partial journal pass for synced.
  run(engine().enqueueObjectChangeAsync("map1", "MindMap", "upsert", R"({"id":"map1"})", studySetId, false));
  // Even a push asked for directly must send nothing, or the server would receive part of the set
  // and the status would change to "synced".
  run(engine().flushPendingChangesAsync(studySetId, true));
  EXPECT_TRUE(pushBodies().empty());
  EXPECT_EQ(status(), "failed");

  // The recovery can only succeed once the table is back. It loads the local state first, because
  // that is where it finds the failed set.
  sql("ALTER TABLE TapesAway RENAME TO Tapes");
  SyncFailureRecovery recovery{std::make_shared<EnablingRemote>(), [](QString) -> QCoro::Task<void> { co_return; }};
  run(recovery.loadLocalStateAsync());
  run(recovery.recoverFailedSyncsSilentlyAsync());
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the drain after enabling again"));
  // The partial rows and the extra edit of "map1" must not remain beside the new snapshot, as
  // either would show up as a duplicate.
  EXPECT_EQ(pushedObjects(), expected);
  EXPECT_TRUE(settingRow()["lastSyncErrorCode"].is_null());
}

TEST_F(StudySetSyncEnableTest, DeletingTheCloudCopyDuringTheSnapshotCancelsTheEnablingAndLeavesTheSetDisabled) {
  // Many strokes keep the snapshot busy long enough for the deletion to arrive while it is still
  // running.
  insertContent(3000);
  auto enabling = engine().enableStudySetAsync(studySet());
  // By now the device is bound on the server, so the deletion meets an enabling that is halfway
  // through its local work.
  ASSERT_TRUE(eventually([&] { return engine()._isInitialSnapshotEnqueueing(studySetId); }, "the snapshot"));
  run(engine().deleteCloudStudySetAsync(studySetId));
  try {
    run(std::move(enabling));
    ADD_FAILURE() << "the enabling went on";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "学习集同步状态已变化，本次同步任务已取消");
  }
  // The deletion's state has to win. The cancelled enabling must record neither its own failure
  // nor an enabled flag over it.
  const tk::Json setting = settingRow();
  EXPECT_EQ(setting["lastSyncStatus"], "disabled");
  EXPECT_EQ(setting["syncEnabled"], 0);
  EXPECT_TRUE(setting["lastSyncError"].is_null());
  EXPECT_TRUE(pushBodies().empty());
  // The enabling stops before it refreshes the list of copies, so no request for it may appear.
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets").empty());
}

TEST_F(StudySetSyncEnableTest, EnablingSignedOutOrUnboundChangesNothing) {
  addPendingRows(2);
  run(auth->logoutAsync());
  EXPECT_THROW(run(engine().enableStudySetAsync(studySet())), StateError);
  // Without a login the call fails before the reset, so the two journal rows are still there.
  EXPECT_EQ(pendingRows().size(), 2u);
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets/enable").empty());

  signIn();
  server().fault({{"match", {{"path", "/app-api/v1/sync/study-sets/enable"}}}, {"status", 500}});
  EXPECT_ANY_THROW(run(engine().enableStudySetAsync(studySet())));
  // Here the journal is empty even though the binding was refused, because the reset of the local
  // sync data comes before the binding request. The settings row still reads "synced".
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_EQ(status(), "synced");
}

}  // namespace
