/*
 * Runs SyncLocalStore against a real database in a temporary directory and checks the rows it
 * leaves for the change journal, object revisions, staged files, pull position, cloud list and
 * settings. Most tests seed rows through the store or with raw SQL, await one store call, then
 * read the result back through the store or through a separate sqlite3 process. Statement
 * observers on the shared database show how the work was split into statements and transactions.
 * The sqlite3 program has to be on the path for the tests that use the shell.
 */
#include "services/sync/sync_local_store.h"

#include "database/db_helper.h"
#include "api/models/cloud_study_set.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

using tk::test::run;

// Gives each test its own data directory and a store. The directory is declared before the store,
// so it exists when the store is built and is removed only after the store is gone.
class SyncLocalStoreTest : public ::testing::Test {
 protected:
  // What the sqlite3 shell reads from the real database file.
  QString sqlite(const QString& query) const {
    // A second process has its own connection, so it sees only committed data; a transaction left
    // open by the store would show up as missing changes. If the shell does not finish within ten
    // seconds, the check fails and the test carries on with whatever was printed.
    QProcess shell;
    shell.start("sqlite3", {"-batch", "-noheader", data.databaseFile(), query});
    EXPECT_TRUE(shell.waitForFinished(10000));
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
  }
  // Builds an upsert of a DocCard in set-1. The creation time is given in milliseconds and doubles
  // as the sort key when a test lists the journal in order.
  static SyncPendingChange change(const QString& id, const QString& objectId, qint64 baseRevision, qint64 createdAt) {
    return {.id = id, .studySetId = "set-1", .objectType = "DocCard", .objectId = objectId, .operation = "upsert",
            .baseRevision = baseRevision, .createdAt = QDateTime::fromMSecsSinceEpoch(createdAt)};
  }

  tk::test::TemporaryDataDirectory data;
  SyncLocalStore store;
};

TEST_F(SyncLocalStoreTest, AThousandAndOneConfirmationsAreDeletedInChunksOf400InOneTransaction) {
  std::vector<SyncPendingChange> pushed;
  QHash<QString, AcceptedSyncChange> accepted;
  // 1001 is one more than two and a half chunks of 400 would hold, so the run needs two full
  // chunks and a partial one: 400 + 400 + 201.
  for (int i = 0; i < 1001; ++i) {
    pushed.push_back(change(QStringLiteral("c%1").arg(i), QStringLiteral("o%1").arg(i), 0, i));
    // The answers are keyed by change id. Revision 0 stands for an answer without a usable
    // revision, and such an answer must still clear the journal row.
    accepted.insert(pushed.back().id, {pushed.back().id, 0});
  }
  run(store.enqueuePendingChangesAsync(pushed));
  // This change is in neither the pushed list nor the answers, so it shows that the delete goes by
  // id and does not empty the journal.
  run(store.enqueuePendingChangeAsync(change("kept", "o-kept", 0, 5000)));
  std::vector<int> deleteSizes;
  auto database = run(DBHelper::instance().database());
  database->setStatementObserver([&](const QString& sql) {
    // Each id is bound to its own placeholder, so counting the question marks gives the number of
    // rows a statement covers.
    if (sql.startsWith("DELETE FROM SyncPendingChanges")) deleteSizes.push_back(int(sql.count(u'?')));
  });
  run(store.confirmAcceptedChangesAsync(pushed, accepted));
  // The observer refers to a local vector, so it is removed before that vector goes out of scope.
  database->setStatementObserver(nullptr);
  EXPECT_EQ(deleteSizes, (std::vector<int>{400, 400, 201}));
  EXPECT_EQ(sqlite("select id from SyncPendingChanges"), "kept") << "a change not accepted keeps its row";
  EXPECT_EQ(sqlite("select count(*) from SyncObjectStates"), "0") << "revision 0 writes no object revision";
}

// Confirming a push does three things to the journal and revisions: it removes the accepted rows,
// lifts the base of later edits to the same object, and stores the new revision unless a higher
// one is already there.
TEST_F(SyncLocalStoreTest, ConfirmedRevisionsRebaseTheRestAndNeverLowerAStoredOne) {
  const std::vector<SyncPendingChange> pushed = {change("a", "card", 3, 1), change("b", "card", 3, 2),
                                                 change("c", "high", 0, 3)};
  for (const auto& each : pushed) run(store.enqueuePendingChangeAsync(each));
  run(store.enqueuePendingChangeAsync(change("later3", "card", 3, 10)));
  // This edit already builds on revision 8, above anything confirmed below, so its base must stay
  // where it is.
  run(store.enqueuePendingChangeAsync(change("later8", "card", 8, 11)));
  SyncPendingChange failed = change("failed3", "card", 3, 12);
  // A remembered error belongs to an attempt on the old base, and rebasing the row is expected to
  // clear it.
  failed.lastError = "boom";
  run(store.enqueuePendingChangeAsync(failed));
  run(DBHelper::instance().database())->execute(
      "INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision) VALUES ('set-1','DocCard','high',9)");
  // Two changes of "card" are accepted, at 7 and then at 5. The higher one counts, whatever the
  // order, so later3 and failed3 move from base 3 to 7. For "high" the answer says 7 while 9 is
  // stored, and 9 stays.
  run(store.confirmAcceptedChangesAsync(pushed, {{"a", {"a", 7}}, {"b", {"b", 5}}, {"c", {"c", 7}}}));
  EXPECT_EQ(sqlite("select id || ':' || baseRevision || ':' || ifnull(lastError,'NULL') from SyncPendingChanges "
                   "order by createdAt"),
            "later3:7:NULL\nlater8:8:NULL\nfailed3:7:NULL");
  EXPECT_EQ(run(store.getObjectRevisionAsync("card", "DocCard", "set-1")), 7);
  EXPECT_EQ(run(store.getObjectRevisionAsync("high", "DocCard", "set-1")), 9);
  // An object without a stored revision reads as 0, the same base a brand new object is pushed
  // with.
  EXPECT_EQ(run(store.getObjectRevisionAsync("none", "DocCard", "set-1")), 0);
  EXPECT_EQ(run(store.countPendingChangesAsync("set-1")), 3);
  EXPECT_EQ(run(store.countPendingChangesAsync("set-2")), 0);
}

// Walks one staged copy from three references down to none, changing the count by hand once to
// reach the last reference.
TEST_F(SyncLocalStoreTest, StagedCopiesAreCountedAndTheLastReferenceGivesThePath) {
  auto database = run(DBHelper::instance().database());
  // The values go in by column position; the seventh, right after the path, is the reference
  // count.
  run(database->execute("INSERT INTO SyncStagedResources VALUES ('s1','set-1','abc','image/png',3,'/tmp/p1',3,1,1)"));
  // No path comes back while references remain, which tells the caller that the file is still
  // needed.
  EXPECT_EQ(run(store.decrementStagedResourceRefCountAsync("s1")), std::nullopt);
  EXPECT_EQ(sqlite("select refCount from SyncStagedResources"), "2");
  run(store.incrementStagedResourceRefCountAsync("s1"));
  EXPECT_EQ(sqlite("select refCount from SyncStagedResources"), "3");
  run(database->execute("UPDATE SyncStagedResources SET refCount = 1"));
  // The last release deletes the row and returns its path in the same call. Afterwards the table
  // no longer knows the path, so the caller has to use the returned value.
  EXPECT_EQ(run(store.decrementStagedResourceRefCountAsync("s1")), "/tmp/p1");
  EXPECT_EQ(sqlite("select count(*) from SyncStagedResources"), "0");
  EXPECT_EQ(run(store.decrementStagedResourceRefCountAsync("s1")), std::nullopt) << "a missing row does nothing";
}

TEST_F(SyncLocalStoreTest, ReleasedCopiesAreCountedDownTogetherInOneTransaction) {
  // One staged copy with its starting count, how often it is released, and what should remain.
  struct Copy {
    const char* snapshotId;
    int refCount;
    int released;
    const char* left;  // the count after the release; "gone" with its file
  };
  // "twice" drops by two within a single call and must reach zero; a release that counted each
  // snapshot once would leave it at 1 with its file on disk.
  const std::vector<Copy> copies = {{"shared", 3, 1, "2"}, {"last", 1, 1, "gone"}, {"twice", 2, 2, "gone"},
                                    {"untouched", 1, 0, "1"}};
  auto database = run(DBHelper::instance().database());
  std::vector<SyncStagedRef> released;
  for (const Copy& copy : copies) {
    const QString path = data.path() + "/" + copy.snapshotId;
    QFile file(path);
    // The files are really created, since the release is expected to remove them along with the
    // rows.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    run(database->execute("INSERT INTO SyncStagedResources VALUES (?, 'set-1', ?, 'image/png', 3, ?, ?, 1, 1)",
                          {copy.snapshotId, copy.snapshotId, path.toStdString(), copy.refCount}));
    // A copy released twice is listed twice, because every entry stands for one reference.
    for (int i = 0; i < copy.released; ++i) released.push_back({.snapshotId = copy.snapshotId});
  }
  // An id without a row must be passed over and must not stop the release of the others.
  released.push_back({.snapshotId = "unknown"});
  int transactions = 0;
  // Counting BEGIN statements shows that the whole list shares one transaction instead of opening
  // one per copy.
  database->setStatementObserver([&](const QString& sql) { transactions += sql.startsWith("BEGIN"); });
  run(store.releaseStagedRefsAsync(released));
  database->setStatementObserver(nullptr);
  EXPECT_EQ(transactions, 1);
  for (const Copy& copy : copies) {
    const QString count = sqlite(QStringLiteral("select refCount from SyncStagedResources where snapshotId = '%1'")
                                     .arg(copy.snapshotId));
    const bool gone = QLatin1String(copy.left) == QLatin1String("gone");
    // A deleted row makes the shell print nothing, so the expected count is then an empty string,
    // not "0".
    EXPECT_EQ(count, gone ? QString() : QString::fromLatin1(copy.left)) << copy.snapshotId;
    EXPECT_EQ(QFile::exists(data.path() + "/" + copy.snapshotId), !gone) << copy.snapshotId;
  }
}

TEST_F(SyncLocalStoreTest, PurgeRemovesTheSettingAndTheStagedFilesWhileResetKeepsTheSetting) {
  const QString staged = data.path() + "/staged.bin";
  // The reset pass comes first and leaves its setting row behind, which is why the setting is
  // seeded with INSERT OR REPLACE for the purge pass.
  for (const bool purge : {false, true}) {
    SCOPED_TRACE(purge ? "purge" : "reset");
    QFile file(staged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    auto database = run(DBHelper::instance().database());
    run(database->execute("INSERT OR REPLACE INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, "
                          "cloudStudySetId, lastSyncStatus) VALUES ('set-1', 1, 0, 'set-1', 'synced')"));
    run(database->execute("INSERT INTO SyncStagedResources VALUES ('s1','set-1','abc','image/png',3,?,1,1,1)",
                          {staged.toStdString()}));
    run(store.enqueuePendingChangeAsync(change("c1", "card", 0, 1)));
    purge ? run(store.purgeStudySetSyncStateAsync("set-1")) : run(store.resetStudySetSyncArtifactsAsync("set-1"));
    // Two counts are joined as text, so "00" means that both tables are empty.
    EXPECT_EQ(sqlite("select count(*) from SyncPendingChanges") + sqlite("select count(*) from SyncStagedResources"),
              "00");
    EXPECT_EQ(sqlite("select count(*) from SyncStudySetSettings"), purge ? "0" : "1");
    EXPECT_FALSE(QFile::exists(staged));
  }
  // Purging a set that has no rows must finish without throwing.
  run(store.purgeStudySetSyncStateAsync("set-without-rows"));
}

// Seeds a journal row with values of the wrong type or range and expects defaults or a partial
// result instead of an error, so one odd row cannot block reading the journal.
TEST_F(SyncLocalStoreTest, JournalRowsReadBackLeniently) {
  auto database = run(DBHelper::instance().database());
  run(database->execute(
      "INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, baseRevision, "
      "requiredSyncProtocolVersion, payloadSchemaVersion, payloadJson, blobRefsJson, stagedRefsJson, createdAt, "
      "retryCount) VALUES ('r1','set-1','DocCard','o','upsert','12',0,-3,'{}','[{\"BlobId\":\"b\"},1]','nope',5,0)"));
  const auto rows = run(store.getPendingChangesAsync("set-1"));
  ASSERT_EQ(rows.size(), 1u);
  // The revision was stored as the text '12' and still reads as a number.
  EXPECT_EQ(rows[0].baseRevision, 12);
  // Versions below 1, here 0 and -3, are raised to 1.
  EXPECT_EQ(rows[0].requiredSyncProtocolVersion, 1);
  EXPECT_EQ(rows[0].payloadSchemaVersion, 1);
  // Of the two array entries only the object survives; the bare number is dropped. The staged refs
  // are not even JSON, and the row is read all the same.
  ASSERT_EQ(rows[0].blobRefs.size(), 1u);
  // The key was stored as "BlobId" and is found as "blobId", so the spelling is evened out on
  // reading.
  EXPECT_EQ(rows[0].blobRefs[0].value("blobId"), "b");
  EXPECT_EQ(rows[0].toPayload().clientChangeId, "r1");
}

// Fills seven tables with one row for each of two sets, resets the first set, and lists which set
// ids are left in each table.
TEST_F(SyncLocalStoreTest, AResetLeavesOnlyTheSettingsRowOfItsSetAndTouchesNoOtherSet) {
  auto database = run(DBHelper::instance().database());
  for (const char* set : {"set-1", "set-2"}) {
    const std::string id = set;
    run(database->execute("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                          "lastSyncStatus) VALUES (?, 1, 0, ?, 'synced')", {id, id}));
    run(database->execute("INSERT INTO SyncStates (studySetId, lastPulledSeq, syncStatus) VALUES (?, 4, 'synced')", {id}));
    run(database->execute("INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision) VALUES (?, 'DocCard', 'o', 2)", {id}));
    run(database->execute("INSERT INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, updatedAt) "
                          "VALUES (?, ?, 'abc', '/x', 'uploaded', 1)", {"blob-" + id, id}));
    run(database->execute("INSERT INTO CloudStudySetCache (studySetId, name, updatedAt, deviceBindingStatus) VALUES (?, 'n', 1, 'enabled')", {id}));
    run(database->execute("INSERT INTO SyncStagedResources VALUES (?, ?, 'abc', 'image/png', 3, '', 1, 1, 1)", {"snap-" + id, id}));
    run(store.enqueuePendingChangeAsync({.id = "c-" + QString::fromStdString(id), .studySetId = QString::fromStdString(id),
                                         .objectType = "DocCard", .objectId = "o", .operation = "upsert",
                                         .createdAt = QDateTime::fromMSecsSinceEpoch(1)}));
  }
  run(store.resetStudySetSyncArtifactsAsync("set-1"));
  QStringList left;
  for (const char* table : {"SyncPendingChanges", "SyncBlobCache", "SyncStates", "SyncObjectStates",
                            "CloudStudySetCache", "SyncStagedResources", "SyncStudySetSettings"}) {
    // An emptied table would give nothing after the colon, so a reset that reached set-2 would
    // show as clearly as one that missed a table.
    left << QStringLiteral("%1:%2").arg(table, sqlite(QStringLiteral("select group_concat(studySetId) from %1").arg(table)));
  }
  EXPECT_EQ(left.join(' '), "SyncPendingChanges:set-2 SyncBlobCache:set-2 SyncStates:set-2 SyncObjectStates:set-2 "
                            "CloudStudySetCache:set-2 SyncStagedResources:set-2 SyncStudySetSettings:set-1,set-2");
}

// Storing a pull position writes the row anew: the old failure, its text and the push time are
// gone, and the status is synced.
TEST_F(SyncLocalStoreTest, ThePullPositionStartsAtZeroAndAnUpdateReplacesTheRow) {
  EXPECT_EQ(run(store.getLastPulledSeqAsync("set-1")), 0);
  run(DBHelper::instance().database())->execute(
      "INSERT INTO SyncStates (studySetId, lastPulledSeq, lastPushedAt, syncStatus, lastError) VALUES ('set-1', 3, 9, 'failed', 'x')");
  run(store.updateLastPulledSeqAsync("set-1", 42));
  EXPECT_EQ(run(store.getLastPulledSeqAsync("set-1")), 42);
  EXPECT_EQ(sqlite("select lastPulledSeq || ':' || syncStatus || ':' || ifnull(lastPushedAt, 'NULL') || ':' || "
                   "ifnull(lastError, 'NULL') from SyncStates"),
            "42:synced:NULL:NULL");
}

// Saving a list replaces the cache as a whole, while saving a single set adds to it. Sets absent
// from the newest list therefore disappear.
TEST_F(SyncLocalStoreTest, TheCloudCacheHoldsExactlyTheLastListNewestFirst) {
  const auto copy = [](const QString& id, qint64 updatedAt) {
    CloudStudySet cloud;
    cloud.studySetId = id;
    cloud.name = "集 " + id;
    cloud.updatedAt = QDateTime::fromMSecsSinceEpoch(updatedAt);
    cloud.requiredObjectSchemaVersions = {{"DrawPath", 4}};
    cloud.deviceBindingStatus = CloudStudySetBindingStatus::paused;
    return cloud;
  };
  // Saved on its own first, so that its absence below proves the list save removes earlier rows.
  run(store.saveCloudStudySetAsync(copy("old", 1)));
  run(store.saveCloudStudySetsAsync({copy("a", 10), copy("b", 30), copy("c", 20)}));
  const auto cached = run(store.getCachedCloudStudySetsAsync());
  ASSERT_EQ(cached.size(), 3u);
  // The update times are 30, 20 and 10 for b, c and a, so newest first reads "bca" although the
  // list was given as a, b, c.
  EXPECT_EQ(cached[0].studySetId + cached[1].studySetId + cached[2].studySetId, "bca");
  EXPECT_EQ(cached[0].requiredObjectSchemaVersions, (std::vector<std::pair<QString, qint64>>{{"DrawPath", 4}}));
  EXPECT_EQ(sqlite("select requiredObjectSchemaVersionsJson || ' ' || deviceBindingStatus || ' ' || "
                   "ifnull(recoverableUntil, 'NULL') from CloudStudySetCache where studySetId = 'a'"),
            "{\"DrawPath\":4} paused NULL");
  // An empty list is a valid answer and clears the cache; it is not treated as nothing to do.
  run(store.saveCloudStudySetsAsync({}));
  EXPECT_EQ(sqlite("select count(*) from CloudStudySetCache"), "0");
}

// Covers writing a setting with its optional fields, filtering settings by the owner of their
// study set, and the default for a set without a row.
TEST_F(SyncLocalStoreTest, ASettingIsWrittenWholeAndReadBackForItsOwners) {
  auto database = run(DBHelper::instance().database());
  // The empty owner is a value of its own here: "shared" is found only because the query below
  // asks for the empty id as well.
  for (const auto& [id, owner] : {std::pair{"mine", "acc-1"}, std::pair{"shared", ""}, std::pair{"theirs", "acc-2"}}) {
    run(database->execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                          "VALUES (?, 'n', '/d', ?, '[]', 0, 0)", {std::string(id), std::string(owner)}));
    SyncStudySetSetting setting = SyncStudySetSetting::localOnly(id).copyWith(StudySetSyncStatus::failed,
                                                                             {.syncEnabled = true, .lastSyncError = "e"});
    // The odd 123 milliseconds show that the time is stored without rounding to seconds.
    setting.enabledAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    run(store.saveSettingAsync(setting));
  }
  EXPECT_EQ(sqlite("select syncEnabled || ':' || enabledAt || ':' || lastSyncStatus || ':' || lastSyncError || ':' || "
                   "ifnull(lastSyncErrorCode, 'NULL') from SyncStudySetSettings where studySetId = 'mine'"),
            "1:1700000000123:failed:e:NULL");
  const auto settings = run(store.getSettingsForOwnerAccountIdsAsync({"acc-1", ""}));
  EXPECT_EQ(QStringList(settings.keyBegin(), settings.keyEnd()).size(), 2);
  EXPECT_TRUE(settings.contains("mine") && settings.contains("shared"));
  // Asking for no owners gives no settings, not the settings of everyone.
  EXPECT_TRUE(run(store.getSettingsForOwnerAccountIdsAsync({})).isEmpty());
  // A missing row yields a local-only default whose cloud id equals the set id. The count below
  // confirms that reading it writes nothing.
  const SyncStudySetSetting none = run(store.getSettingAsync("nothing"));
  EXPECT_EQ(none.cloudStudySetId, "nothing");
  EXPECT_EQ(none.lastSyncStatus, StudySetSyncStatus::localOnly);
  EXPECT_EQ(sqlite("select count(*) from SyncStudySetSettings where studySetId = 'nothing'"), "0");
}

// Collects the staged snapshots that journal rows still refer to, passing over malformed
// references without failing.
TEST_F(SyncLocalStoreTest, ReferencedSnapshotsAreThoseOfWellFormedStagedRefs) {
  auto database = run(DBHelper::instance().database());
  // The reference with an empty id must not appear in the result.
  const QString kept = SyncStagedRef::listToJson({{.snapshotId = "kept"}, {.snapshotId = ""}});
  const struct {
    const char* id;
    tk::Json refs;
  } rows[] = {{"a", kept.toStdString()}, {"b", "nope"}, {"c", R"({"snapshotId":"obj"})"}, {"d", R"([1, {"snapshotId":"two"}])"}};
  for (const auto& row : rows) {
    run(database->execute("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, "
                          "stagedRefsJson, createdAt) VALUES (?, 's', 'T', ?, 'upsert', '{}', ?, 1)",
                          {row.id, row.id, row.refs}));
  }
  const QSet<QString> referenced = run(store.getReferencedSnapshotIdsAsync());
  EXPECT_EQ(referenced, (QSet<QString>{"kept", "two"}));
}

}  // namespace
