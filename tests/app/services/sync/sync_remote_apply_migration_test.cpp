/*
 * Checks how a pulled page of changes is brought to the current payload format before it is
 * applied, against a real database in a temporary directory. Each test hands a page to the
 * service, then compares the returned changes with the rows left in the tables. Malformed payloads
 * are set aside one by one and recorded, while a payload from a newer format fails the page. Tapes
 * also depend on their document, found in the same page or in the local table.
 */
#include "services/sync/sync_remote_apply_service.h"

#include "database/db_helper.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "base/format_error.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Every change is an upsert in set-1, the study set whose settings row SetUp inserts.
PulledSyncChange pulled(const QString& type, const QString& id, const QString& payload, qint64 version, qint64 revision) {
  PulledSyncChange change;
  change.studySetId = QStringLiteral("set-1");
  change.objectType = type;
  change.objectId = id;
  change.operation = QStringLiteral("upsert");
  change.payloadJson = payload;
  change.payloadSchemaVersion = version;
  change.revision = revision;
  return change;
}

class SyncRemoteApplyMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sql("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, lastSyncStatus) "
        "VALUES ('set-1', 1, 0, 'set-1', 'syncing')");
  }
  tk::SqlRows sql(const QString& statement, tk::SqlArgs args = {}) {
    auto database = run(DBHelper::instance().database());
    return run(database->query(statement, std::move(args)));
  }
  tk::test::TemporaryDataDirectory data;
  SyncRemoteApplyService service;
};

TEST_F(SyncRemoteApplyMigrationTest, MalformedChangesAreSetAsideAndTheRestMigrates) {
  // The good tape names "board", whose document comes in the same page.
  const auto page = run(service._migratePageToCurrentAsync({
      pulled("StudyDocument", "bad-doc", R"({"filePathName":"x.pdf","type":"canvas"})", 4, 3),
      pulled("StudyDocument", "board", R"({"filePathName":"board","type":1})", 4, 1),
      pulled("Tape", "bad-tape", "not json", 1, 7),
      pulled("Tape", "tape", R"({"filePathName":"board","width":72,"startX":72})", 1, 2),
      pulled("DrawPath", "bad-stroke", R"({"positionType":0})", 1, 5),
  }));
  ASSERT_EQ(page.changes.size(), 2u);
  const tk::Json tape = tk::json::parse(page.changes[1].payloadJson);
  EXPECT_EQ(tape["coordinateSpace"], 2);
  // 72 * 0.3527... gives about 25.4, so the position is rescaled along with the new
  // coordinateSpace.
  EXPECT_DOUBLE_EQ(tape["startX"].get<double>(), 72 * 0.35277777777777775);
  EXPECT_EQ(page.changes[1].payloadSchemaVersion, 2);
  ASSERT_EQ(page.quarantined.size(), 3u);

  // Sorted by id, bad-stroke takes index 1. Each set-aside change keeps its own revision.
  const auto states = sql("SELECT objectId, revision FROM SyncObjectStates ORDER BY objectId");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0]["objectId"], "bad-doc");
  EXPECT_EQ(states[0]["revision"], 3);
  EXPECT_EQ(states[2]["objectId"], "bad-tape");
  EXPECT_EQ(states[2]["revision"], 7);
  const auto setting = sql("SELECT * FROM SyncStudySetSettings").at(0);
  EXPECT_EQ(setting["lastSyncErrorCode"], "SYNC-FORMAT-QUARANTINED");
  // The error code is recorded without ending the running sync.
  EXPECT_EQ(setting["lastSyncStatus"], "syncing");
}

TEST_F(SyncRemoteApplyMigrationTest, ANewerPayloadFailsThePageAndATapeFindsItsLocalDocument) {
  // Version 5 throws instead of being set aside, and no object state is written.
  EXPECT_THROW(run(service._migratePageToCurrentAsync({pulled("DrawPath", "new", R"({"id":"new"})", 5, 1)})),
               FormatError);
  EXPECT_TRUE(sql("SELECT * FROM SyncObjectStates").empty());

  // This time the page holds only the tape, so its document must come from this row.
  sql("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, position, kuotuLeft, "
      "kuotuRight) VALUES ('set-1', 'canvas', 'c', 1, 0, '', 0, 0)");
  const auto page =
      run(service._migratePageToCurrentAsync({pulled("Tape", "t", R"({"filePathName":"canvas","width":72})", 1, 1)}));
  ASSERT_EQ(page.changes.size(), 1u);
  EXPECT_EQ(tk::json::parse(page.changes[0].payloadJson)["coordinateSpace"], 2);
}

}  // namespace
