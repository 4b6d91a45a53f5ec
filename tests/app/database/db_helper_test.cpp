/*
 * Checks how the app's database file is opened, brought to the current schema, closed and refused,
 * and which rules its tables and triggers enforce. The tests go through the one DBHelper instance,
 * so the temporary data directory has to exist before the first database() call. After close() the
 * next query opens the file again, which is how a test sends a prepared file through the opening.
 * File states that DBHelper would not produce are set up with a raw SqliteWorker while DBHelper
 * holds no connection.
 */
#include "database/db_helper.h"

#include "database/database_schema.h"
#include "legacy_database_file.h"
#include "schema_row.h"
#include "middlewares/local_storage.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"
#include "test_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

using tk::Json;
using tk::test::LegacyDatabaseFile;
using tk::test::database;
using tk::test::run;

tk::SqlRows query(const QString& sql, tk::SqlArgs args = {}) { return run(database()->query(sql, std::move(args))); }

// Gives the names of schema objects of one type, such as table, index or trigger, not of columns.
// Names beginning with sqlite_ belong to SQLite itself, such as its automatic indexes, and are
// left out; the sort lets callers compare with a fixed list.
QStringList columnNames(const QString& type) {
  QStringList result;
  for (const auto& row :
       query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name",
             {type.toStdString()})) {
    result << QString::fromStdString(row["name"].get<std::string>());
  }
  return result;
}

TEST(DBHelper, AFreshFileGetsTheWholeSchemaAndResetsTheSettingsOnce) {
  tk::test::TemporaryDataDirectory dataDir;
  // A literal, unlike the DatabaseSchema::version used further down, so a raised version fails
  // here.
  EXPECT_EQ(query("PRAGMA user_version")[0]["user_version"], 24);
  EXPECT_EQ(columnNames("table").size(), 37);
  EXPECT_EQ(LegacyDatabaseFile::columnListing(*database()), LegacyDatabaseFile::freshColumnListing());
  EXPECT_EQ(columnNames("index"),
            QStringList({"idx_draw_paths_document", "idx_mind_map_background_boards_mind_map",
                         "idx_mind_map_free_texts_mind_map", "idx_review_cards_group_sort",
                         "idx_review_records_card", "idx_study_document_bookmarks_document",
                         "idx_study_document_outline_view_states_document", "idx_study_document_outlines_document",
                         "idx_sync_blob_cache_study_set", "idx_sync_pending_changes_study_set_created",
                         "idx_sync_pending_object_revision", "idx_sync_staged_resources_studyset_sha"}));
  // sqlite_master gave only the name; index_list also says whether the index enforces uniqueness.
  const auto staged = query("PRAGMA index_list(\"SyncStagedResources\")");
  const auto uniqueSha = std::find_if(staged.begin(), staged.end(), [](const Json& row) {
    return row["name"] == "idx_sync_staged_resources_studyset_sha";
  });
  ASSERT_NE(uniqueSha, staged.end());
  EXPECT_EQ((*uniqueSha)["unique"], 1);
  EXPECT_EQ(columnNames("trigger"), QStringList({"stroke_cache_delete", "stroke_cache_insert", "stroke_cache_replace_old",
                                           "stroke_cache_update"}));
  EXPECT_TRUE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
}

TEST(DBHelper, ReopeningAnExistingFileChangesNothing) {
  tk::test::TemporaryDataDirectory dataDir;
  database();
  run(LocalStorage::markFactoryDefaultStudySetSeedCompletedAsync());
  const auto schema = query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  // Without this close the next query would use the connection that is still open and test no
  // reopening.
  run(DBHelper::instance().close());
  EXPECT_EQ(query("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
  EXPECT_FALSE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
}

TEST(DBHelper, AFileOfTheCurrentVersionWithoutTheLookupIndexesGainsThemAndKeepsItsRows) {
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::insertRow("DrawPaths", {{"id", "p"}, {"studySetId", "s"}, {"filePathName", "a.pdf"}, {"creationTime", 5}});
  tk::test::insertRow("ReviewRecords", {{"id", "r"}, {"reviewCardId", "c"}, {"reviewedAt", 7}});
  run(DBHelper::instance().close());
  {
    // As a build before these indexes left it.
    auto raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
    // Dropping indexes leaves user_version as it is, so the file still claims the current version.
    // An opening that judged by the version alone would leave the indexes out.
    run(raw->execute("DROP INDEX idx_draw_paths_document"));
    run(raw->execute("DROP INDEX idx_review_records_card"));
    run(raw->execute("DROP INDEX idx_sync_blob_cache_study_set"));
    run(raw->execute("DROP INDEX idx_sync_pending_changes_study_set_created"));
    run(raw->closeAsync());
  }
  EXPECT_EQ(query("PRAGMA user_version")[0]["user_version"], DatabaseSchema::version);
  const QStringList indexes = columnNames("index");
  EXPECT_TRUE(indexes.contains("idx_draw_paths_document"));
  EXPECT_TRUE(indexes.contains("idx_review_records_card"));
  EXPECT_TRUE(indexes.contains("idx_sync_blob_cache_study_set"));
  EXPECT_TRUE(indexes.contains("idx_sync_pending_changes_study_set_created"));
  EXPECT_EQ(query("SELECT id, creationTime FROM DrawPaths"), tk::SqlRows({{{"id", "p"}, {"creationTime", 5}}}));
  EXPECT_EQ(query("SELECT id, reviewedAt FROM ReviewRecords"), tk::SqlRows({{{"id", "r"}, {"reviewedAt", 7}}}));
  // The read of a document's strokes, as the stroke repository issues it.
  const auto plan = query("EXPLAIN QUERY PLAN SELECT id FROM DrawPaths WHERE studySetId = ? AND filePathName = ? "
                          "ORDER BY creationTime ASC, id ASC",
                          {"s", "a.pdf"});
  ASSERT_FALSE(plan.empty());
  const std::string detail = plan[0]["detail"].get<std::string>();
  EXPECT_NE(detail.find("idx_draw_paths_document"), std::string::npos) << detail;
  // A push's read of a set's oldest journal rows, which sorted every row of
  // the set without the index.
  std::string journalPlan;
  // SQLite reports a sort as a step of its own, with TEMP B-TREE in its text, so the details of
  // all steps are joined before searching. Finding the index and no such step means the rows come
  // out of the index already in createdAt order.
  for (const auto& step : query("EXPLAIN QUERY PLAN SELECT * FROM SyncPendingChanges WHERE studySetId = ? "
                                "ORDER BY createdAt ASC LIMIT ?",
                                {"s", 500})) {
    journalPlan += step["detail"].get<std::string>() + "; ";
  }
  EXPECT_NE(journalPlan.find("idx_sync_pending_changes_study_set_created"), std::string::npos) << journalPlan;
  EXPECT_EQ(journalPlan.find("TEMP B-TREE"), std::string::npos) << journalPlan;
}

TEST(DBHelper, ConcurrentFirstCallsShareOneOpening) {
  tk::test::TemporaryDataDirectory dataDir;
  auto first = DBHelper::instance().database();
  auto second = DBHelper::instance().database();
  EXPECT_EQ(run(std::move(first)), run(std::move(second)));
}

TEST(DBHelper, LaterCallsKeepUsingTheOneConnection) {
  tk::test::TemporaryDataDirectory dataDir;
  const auto first = database();
  EXPECT_EQ(database(), first);
  EXPECT_EQ(database(), first);
}

// Descriptors of this process open on the file.
int openHandlesOf(const QString& file) {
  // Walks the links in Linux's /proc/self/fd and compares their targets. Those targets are
  // resolved paths, so the file's path is made canonical first; a data directory reached through a
  // link would otherwise count 0. Journal files beside the database have other names and are not
  // counted.
  int handles = 0;
  for (const QFileInfo& descriptor : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
    if (descriptor.symLinkTarget() == QFileInfo(file).canonicalFilePath()) ++handles;
  return handles;
}

TEST(DBHelper, WorkStillInFlightAfterTheExitsCloseFailsInsteadOfOpeningTheFileAgain) {
  tk::test::TemporaryDataDirectory dataDir;
  const QString write = "INSERT INTO ModuleSettings VALUES ('x', 'late', '{}', 0)";
  const auto held = database();
  run(DBHelper::instance().closeForExit());
  EXPECT_THROW(run(held->execute(write)), tk::SqliteError);
  EXPECT_THROW(database(), tk::SqliteError);
  EXPECT_EQ(openHandlesOf(dataDir.databaseFile()), 0);
  // An opening under way when the exit closes, as from a save that started
  // just before.
  run(DBHelper::instance().close());
  auto opening = DBHelper::instance().database();
  run(DBHelper::instance().closeForExit());
  // The opening itself still ends with a handle, but one that is closed already, so the write
  // fails rather than the wait.
  const auto late = run(std::move(opening));
  EXPECT_THROW(run(late->execute(write)), tk::SqliteError);
  EXPECT_EQ(openHandlesOf(dataDir.databaseFile()), 0);
  // close() lifts the refusal set by closeForExit(), as it did before the opening above; without
  // it this query would throw. The empty result shows that neither failed write reached the file.
  run(DBHelper::instance().close());
  EXPECT_TRUE(query("SELECT * FROM ModuleSettings WHERE moduleName = 'late'").empty());
}

// As when work a test left running asks for the file while the test's end
// closes it: the file must not stay open once the close is over.
TEST(DBHelper, AnOpeningThatStartsWhileTheConnectionClosesIsClosedToo) {
  tk::test::TemporaryDataDirectory dataDir;
  database();
  auto closing = DBHelper::instance().close();
  auto opening = DBHelper::instance().database();
  run(std::move(closing));
  EXPECT_FALSE(run(std::move(opening))->isOpen());
}

TEST(DBHelper, AFileOfALaterVersionIsRefusedAndLeftAlone) {
  tk::test::TemporaryDataDirectory dataDir;
  {
    auto raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
    run(raw->execute("PRAGMA user_version = 25"));
    run(raw->closeAsync());
  }
  EXPECT_THROW(database(), std::runtime_error);
  auto raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
  EXPECT_EQ(run(raw->query("PRAGMA user_version"))[0]["user_version"], 25);
  // The count of 0 shows that the refusal came before any schema object was created; a version
  // check made after that would leave tables behind.
  EXPECT_EQ(run(raw->query("SELECT COUNT(*) AS n FROM sqlite_master"))[0]["n"], 0);
  run(raw->closeAsync());
}

TEST(DBHelper, UniquenessRulesOfModuleNamesAndReviewCards) {
  tk::test::TemporaryDataDirectory dataDir;
  const QString module = "INSERT INTO ModuleSettings VALUES (?, 'drawSettings', '{}', 0)";
  run(database()->execute(module, {"a"}));
  // The first column differs and the insert still fails, so a module name is unique in the whole
  // table, not per value of that column.
  EXPECT_THROW(run(database()->execute(module, {"b"})), tk::SqliteError);
  const QString card =
      "INSERT INTO ReviewCards (id, groupId, studySetId, studyCardId, creationTime, updatedTime) "
      "VALUES (?, 'g', 's', 'c', 0, 0)";
  run(database()->execute(card, {"1"}));
  // A fresh id does not help: the clash is in the values both rows share, the group, set and card.
  EXPECT_THROW(run(database()->execute(card, {"2"})), tk::SqliteError);
}

class StrokeCacheRevisionTest : public ::testing::Test {
 protected:
  // Writes into set s and varies only id and document. The verb is put into the text with arg()
  // because SQL keywords cannot be bound as parameters.
  void insertStroke(const std::string& id, const std::string& document, const char* verb = "INSERT") {
    run(database()->execute(
        QStringLiteral("%1 INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, "
                       "color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, "
                       "height, creationTime, lastUpdateTime) VALUES (?, 's', ?, 'l', 1, 0, 0, 0, 1.0, 255, '[]', 0, "
                       "0, 0, 1, 1, 0, 0)")
            .arg(verb),
        {id, document}));
  }
  // Looking up a document without a token in the returned map adds an empty string, so the test
  // checks size() or count() where a token's presence matters.
  std::map<std::string, std::string> revisions() {
    std::map<std::string, std::string> result;
    for (const auto& row : query("SELECT filePathName, revision FROM StrokeCacheRevisions WHERE studySetId = 's'")) {
      result[row["filePathName"]] = row["revision"];
    }
    return result;
  }

  tk::test::TemporaryDataDirectory dataDir;
};

TEST_F(StrokeCacheRevisionTest, EveryStrokeChangeRenewsTheTokensOfTheDocumentsItTouches) {
  insertStroke("p1", "a.pdf");
  auto before = revisions();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before["a.pdf"].size(), 32u);
  EXPECT_EQ(QString::fromStdString(before["a.pdf"]).toUpper().toStdString(), before["a.pdf"]);

  insertStroke("p2", "b.pdf");
  auto after = revisions();
  EXPECT_EQ(after["a.pdf"], before["a.pdf"]);
  ASSERT_TRUE(after.count("b.pdf"));

  before = after;
  // Moving p1 leaves one stroke fewer in a.pdf and one more in b.pdf, so both tokens must change.
  run(database()->execute("UPDATE DrawPaths SET filePathName = 'b.pdf' WHERE id = 'p1'"));
  after = revisions();
  EXPECT_NE(after["a.pdf"], before["a.pdf"]);
  EXPECT_NE(after["b.pdf"], before["b.pdf"]);

  before = after;
  // REPLACE removes the b.pdf row of p1 as part of the insert. SQLite runs delete triggers for
  // such a row only with recursive triggers on, so b.pdf's token is the one easily missed.
  insertStroke("p1", "a.pdf", "INSERT OR REPLACE");  // takes the stroke back from b.pdf
  after = revisions();
  EXPECT_NE(after["a.pdf"], before["a.pdf"]);
  EXPECT_NE(after["b.pdf"], before["b.pdf"]);

  before = after;
  run(database()->execute("DELETE FROM DrawPaths WHERE id = 'p1'"));
  after = revisions();
  EXPECT_NE(after["a.pdf"], before["a.pdf"]);
  EXPECT_EQ(after["b.pdf"], before["b.pdf"]);
}

}  // namespace
