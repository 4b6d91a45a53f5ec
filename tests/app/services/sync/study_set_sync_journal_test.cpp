/*
 * Checks how object changes handed to the sync engine end up in SyncPendingChanges, and what they
 * do to the status of their set. A test creates sets with addSet, builds changes from short steps
 * with change, enqueues them singly or as one list, and compares journalOf and statusOf with
 * literal text. The sets share one database but have ids of their own, so one test can hold
 * several side by side. The journal is read back by SQL, which works because SetUp puts the
 * automatic push an hour away.
 */
#include "services/sync/study_set_sync_service.h"

#include "support/sync_engine_fixture.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

// objectId is the short layer name, to which change adds the set's id. version ends up as "v" in
// the payload and is ignored for a delete.
struct Step {
  const char* operation;
  const char* objectId;
  int version;
};

class StudySetSyncJournalTest : public tk::test::SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    // The journal is looked at here, not pushed.
    SyncTiming::current().autoFlushDelay = std::chrono::hours(1);
  }

  // Layer ids are unique across sets: each set's objects carry its id.
  static std::string objectOf(const QString& set, const char* id) { return (set + "/" + id).toStdString(); }

  // A synced set whose layers a, b and kept exist; kept has an unpushed
  // entry on revision 3 while the server is at 5, and b is at revision 7.
  QString addSet(const char* syncPaused = "0") {
    // The id becomes the prefix of the set's layer ids, and journalOf cuts it off again by its
    // length.
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    sql("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
        "VALUES (?, 'set', ?, '', '[]', 0, 0)",
        {id, setDir.toStdString()});
    // syncPaused is put into the statement as text, not bound, so it has to be a literal such as
    // "0" or "1". The one id serves as both the local and the cloud id.
    sql(QStringLiteral("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                       "lastSyncStatus) VALUES (?, 1, %1, ?, 'synced')")
            .arg(syncPaused),
        {id, id});
    const QString set = QString::fromStdString(id);
    for (const char* layer : {"a", "b", "kept"}) {
      sql("INSERT INTO DocumentLayers (id, studySetId, filePathName, name, sortIndex, isVisible, isLocked, "
          "creationTime, lastUpdateTime) VALUES (?, ?, 'doc.pdf', 'layer', 0, 1, 0, 0, 0)",
          {objectOf(set, layer), id});
    }
    // The stored 5 for kept differs from the 3 of its waiting entry, so the journal shows which of
    // the two was used. Layer a has no stored revision and is expected with base 0.
    sql("INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision) VALUES (?, 'DocumentLayer', ?, 5), "
        "(?, 'DocumentLayer', ?, 7)",
        {id, objectOf(set, "kept"), id, objectOf(set, "b")});
    // createdAt 1 sorts this entry ahead of those the engine writes, so kept leads the expected
    // lists until it is changed again.
    sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, baseRevision, payloadJson, "
        "createdAt) VALUES (?, ?, 'DocumentLayer', ?, 'upsert', 3, '{\"v\":0}', 1)",
        {id + "-kept", id, objectOf(set, "kept")});
    return set;
  }

  // A delete carries an empty object, which the journal shows as {}.
  static SyncObjectChange change(const Step& step, const QString& set) {
    const bool upsert = QLatin1String(step.operation) == QLatin1String("upsert");
    const tk::Json row = upsert ? tk::Json{{"v", step.version}} : tk::Json::object();
    return {QString::fromStdString(objectOf(set, step.objectId)), "DocumentLayer", step.operation,
            std::make_shared<const tk::Json>(row), set};
  }

  QStringList journalOf(const QString& set) {
    QStringList entries;
    for (const auto& row : sql("SELECT * FROM SyncPendingChanges WHERE studySetId = ? ORDER BY createdAt",
                               {set.toStdString()})) {
      // Gives lines such as: upsert a 0 {"v":1}. The id loses the set's id and the slash, so with
      // 36 characters of id the name starts at 37. The payload is filled in last, so a percent
      // sign in it cannot be taken for a placeholder.
      entries << QStringLiteral("%1 %2 %3 %4")
                     .arg(QString::fromStdString(row["operation"].get<std::string>()),
                          QString::fromStdString(row["objectId"].get<std::string>()).mid(set.size() + 1))
                     .arg(row["baseRevision"].get<qint64>())
                     .arg(QString::fromStdString(row["payloadJson"].get<std::string>()));
    }
    return entries;
  }
  QString statusOf(const QString& set) {
    return QString::fromStdString(
        sql("SELECT lastSyncStatus FROM SyncStudySetSettings WHERE studySetId = ?", {set.toStdString()})
            .at(0)["lastSyncStatus"]
            .get<std::string>());
  }
};

TEST_F(StudySetSyncJournalTest, ARunInOnePassLeavesTheJournalOfTheSameChangesWrittenOneByOne) {
  const QString kept = R"(upsert kept 3 {"v":0})";
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList journal;
  };
  // Read the lists as the whole journal in order. In the fifth case kept stays on 3 though 5 is
  // stored, while b has no entry and takes its stored 7. In the last case the second change of a
  // replaces its entry and stamps it anew, so b comes before it.
  const std::vector<Case> cases = {
      {"a later change takes an earlier one's place",
       {{"upsert", "a", 1}, {"upsert", "a", 2}},
       {kept, R"(upsert a 0 {"v":2})"}},
      {"a delete after an upsert", {{"upsert", "a", 1}, {"delete", "a", 0}}, {kept, "delete a 0 {}"}},
      {"an upsert after a delete", {{"delete", "a", 0}, {"upsert", "a", 1}}, {kept, R"(upsert a 0 {"v":1})"}},
      {"a vanished row writes nothing", {{"upsert", "gone", 1}, {"upsert", "a", 1}}, {kept, R"(upsert a 0 {"v":1})"}},
      {"an unpushed entry's base revision is kept, a stored one taken",
       {{"upsert", "kept", 1}, {"upsert", "b", 1}},
       {R"(upsert kept 3 {"v":1})", R"(upsert b 7 {"v":1})"}},
      {"an object changed again moves to the end",
       {{"upsert", "a", 1}, {"upsert", "b", 1}, {"upsert", "a", 2}},
       {kept, R"(upsert b 7 {"v":1})", R"(upsert a 0 {"v":2})"}},
  };
  for (const Case& each : cases) {
    const QString oneByOne = addSet();
    const QString together = addSet();
    std::vector<SyncObjectChange> runOfChanges;
    for (const Step& step : each.steps) {
      const SyncObjectChange single = change(step, oneByOne);
      // The single call takes the payload as JSON text, the list call further down takes the
      // shared row itself.
      run(engine().enqueueObjectChangeAsync(single.objectId, single.objectType, single.operation,
                                            QString::fromStdString(single.row->dump()), oneByOne, false));
      runOfChanges.push_back(change(step, together));
    }
    run(engine().enqueueObjectChangesAsync(std::move(runOfChanges), false));
    EXPECT_EQ(journalOf(oneByOne), each.journal) << each.name;
    EXPECT_EQ(journalOf(together), each.journal) << each.name;
    // journalOf sorts by createdAt alone, so two equal stamps from one quick pass would leave the
    // order open. Hence each stamp must be strictly greater than the one before.
    const auto stamps = sql("SELECT createdAt FROM SyncPendingChanges WHERE studySetId = ? ORDER BY createdAt",
                            {together.toStdString()});
    for (std::size_t i = 1; i < stamps.size(); ++i) {
      EXPECT_LT(stamps[i - 1]["createdAt"].get<qint64>(), stamps[i]["createdAt"].get<qint64>()) << each.name;
    }
    EXPECT_EQ(statusOf(together), "pending") << each.name;
  }
}

TEST_F(StudySetSyncJournalTest, AnEntryNamingAFileOutsideItsSetFailsAloneAndLeavesTheSetFailed) {
  const QString set = addSet();
  QTemporaryDir elsewhere;
  // The file is never created, yet the code expected is SYNC-STATE and not the SYNC-FILE-SYSTEM
  // which the push tests expect for a missing file. The location therefore has to be judged before
  // the existence.
  const tk::Json picture = {{"id", "outside"}, {"type", 1}, {"data", elsewhere.filePath("id_ed25519").toStdString()}};
  // The failing change goes first, so that the good one after it has the chance to overwrite the
  // failed status.
  std::vector<SyncObjectChange> changes = {
      {"outside", "TextOrPictureInfo", "upsert", std::make_shared<const tk::Json>(picture), set},
      change({"upsert", "a", 1}, set)};
  run(engine().enqueueObjectChangesAsync(std::move(changes), false));
  EXPECT_EQ(journalOf(set), (QStringList{R"(upsert kept 3 {"v":0})", R"(upsert a 0 {"v":1})"}));
  EXPECT_EQ(statusOf(set), "failed") << "the later success does not cover the failure";
  EXPECT_EQ(sql("SELECT lastSyncErrorCode FROM SyncStudySetSettings WHERE studySetId = ?", {set.toStdString()})
                .at(0)["lastSyncErrorCode"],
            "SYNC-STATE");
  EXPECT_TRUE(sql("SELECT * FROM SyncStagedResources").empty());
}

TEST_F(StudySetSyncJournalTest, APausedSetGetsNothingWhileAnotherSetInTheRunIsJournaled) {
  const QString paused = addSet("1");
  const QString syncing = addSet();
  // Both sets travel in one list, so the pause has to be decided per set and not per call.
  std::vector<SyncObjectChange> changes = {change({"upsert", "a", 1}, paused), change({"delete", "b", 0}, paused),
                                           change({"upsert", "a", 1}, syncing)};
  run(engine().enqueueObjectChangesAsync(std::move(changes), false));
  EXPECT_EQ(journalOf(paused), QStringList{R"(upsert kept 3 {"v":0})"});
  EXPECT_EQ(statusOf(paused), "synced");
  EXPECT_EQ(journalOf(syncing), (QStringList{R"(upsert kept 3 {"v":0})", R"(upsert a 0 {"v":1})"}));
  EXPECT_EQ(statusOf(syncing), "pending");
}

TEST_F(StudySetSyncJournalTest, ALockedDatabaseAtTheWriteReachesTheCallerAndLeavesTheSetAsItWas) {
  const QString set = addSet();
  // Another program holds the write lock past the busy wait.
  auto other = run(tk::SqliteWorker::openAsync(data.databaseFile()));
  // BEGIN IMMEDIATE takes SQLite's write lock at once, while reading stays possible. The engine
  // can still look up the set and fails only when it writes.
  run(other->execute("BEGIN IMMEDIATE"));
  const SyncObjectChange single = change({"upsert", "a", 1}, set);
  std::string error;
  // The error is caught so that the rollback and the close below run in either case. If nothing is
  // thrown, error stays empty and the search for the message fails the test.
  try {
    run(engine().enqueueObjectChangeAsync(single.objectId, single.objectType, single.operation, R"({"v":1})", set,
                                          false));
  } catch (const std::exception& raised) {
    error = raised.what();
  }
  run(other->execute("ROLLBACK"));
  run(other->closeAsync());
  EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
  EXPECT_EQ(journalOf(set), QStringList{R"(upsert kept 3 {"v":0})"});
  EXPECT_EQ(statusOf(set), "synced") << "the queue retries it, nothing is lost";
}

}  // namespace
