/*
 * Builds database files as earlier schema versions had them, and predicts the columns such a file
 * has after its upgrade. Nothing old is stored as SQL: `create` takes the current schema and
 * leaves out what the version tables below date later than the wanted version.
 * `upgradedColumnListing` uses the same tables to rearrange a fresh listing into the order an
 * upgrade leaves behind. Its lines have the format that `columnListing` reads from a real
 * database, so the two can be compared. A new table, column or index in the schema therefore needs
 * its version entered here.
 */
#include "legacy_database_file.h"

#include "database/database_schema.h"
#include "support/program_folder.h"
#include "support/run_task.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tk::test {

namespace {

// From the upgrade ladder: what each step below a version added.
const std::map<QString, int> kTableSince = {
    {"SyncStudySetSettings", 2},
    {"SyncStates", 2},
    {"SyncObjectStates", 2},
    {"SyncPendingChanges", 2},
    {"SyncBlobCache", 2},
    {"SyncStagedResources", 2},
    {"CloudStudySetCache", 2},
    {"BeautifiedHandwritingGlyphs", 5},
    {"MindMapBackgroundBoards", 6},
    {"MindMapFreeTexts", 7},
    {"StudyDocumentOutlines", 11},
    {"StudyDocumentOutlineImportStates", 11},
    {"StudyDocumentOutlineViewStates", 12},
    {"StudyDocumentBookmarks", 13},
    {"StrokeCacheRevisions", 22},
};

// Needed only for columns added to a table that already existed. A column that came with its table
// has no entry, because `columnSince` also takes the table's version into account.
const std::map<std::pair<QString, QString>, int> kColumnSince = {
    {{"SyncStudySetSettings", "lastSyncErrorCode"}, 3},
    {{"SyncStudySetSettings", "lastSyncErrorDetail"}, 3},
    {{"SyncPendingChanges", "stagedRefsJson"}, 4},
    {{"ReviewCards", "reviewSortIndex"}, 8},
    {{"SyncPendingChanges", "requiredSyncProtocolVersion"}, 9},
    {{"CloudStudySetCache", "requiredSyncProtocolVersion"}, 9},
    {{"SyncPendingChanges", "payloadSchemaVersion"}, 10},
    {{"CloudStudySetCache", "requiredObjectSchemaVersionsJson"}, 10},
    {{"DocCardContents", "styledTextJson"}, 14},
    {{"StudyVisualInfos", "mindMapPosition"}, 15},
    {{"StudyDocuments", "kuotuTop"}, 16},
    {{"StudyDocuments", "kuotuBottom"}, 16},
    {{"StudyDocuments", "pageMargins"}, 16},
    {{"DrawPaths", "unitVersion"}, 17},
    {{"Tapes", "coordinateSpace"}, 17},
    {{"Tapes", "unitVersion"}, 17},
    {{"ReviewDrawPaths", "unitVersion"}, 17},
    {{"DocCardContents", "coordinateUnitVersion"}, 18},
    {{"MindMapNodes", "coordinateUnitVersion"}, 18},
    {{"MindMapBackgroundBoards", "coordinateUnitVersion"}, 18},
    {{"MindMapFreeTexts", "coordinateUnitVersion"}, 18},
    {{"DrawPaths", "coordinateUnitVersion"}, 18},
    {{"Tapes", "coordinateUnitVersion"}, 18},
    {{"TextOrPictureInfos", "coordinateUnitVersion"}, 18},
    {{"BeautifiedHandwritingGlyphs", "coordinateUnitVersion"}, 18},
    {{"ReviewDrawPaths", "coordinateUnitVersion"}, 18},
    {{"ReviewObjects", "coordinateUnitVersion"}, 18},
    {{"StudyDocuments", "canvasCoordinateUnitVersion"}, 18},
    {{"StudyVisualInfos", "mindMapCoordinateUnitVersion"}, 18},
    {{"StudyDocumentVisualInfos", "documentOrder"}, 19},
    {{"TextOrPictureInfos", "isLocked"}, 20},
    {{"DrawPaths", "strokeAlgorithmVersion"}, 21},
    {{"DrawPaths", "traceCalmness"}, 21},
    {{"ReviewDrawPaths", "strokeAlgorithmVersion"}, 21},
    {{"ReviewDrawPaths", "traceCalmness"}, 21},
    {{"StudyDocuments", "pageOrder"}, 23},
    {{"SyncBlobCache", "studySetId"}, 24},
};

// The lookup indexes came after the last version change: no file written
// by an earlier build has them.
const std::map<QString, int> kIndexSince = {{"idx_review_cards_group_sort", 8},
                                            {"idx_sync_pending_object_revision", 24},
                                            {"idx_draw_paths_document", DatabaseSchema::version + 1},
                                            {"idx_review_records_card", DatabaseSchema::version + 1},
                                            {"idx_sync_blob_cache_study_set", DatabaseSchema::version + 1},
                                            {"idx_sync_pending_changes_study_set_created", DatabaseSchema::version + 1}};

// The defaults of the columns that an upgrade adds to rows written before.
const std::map<std::pair<QString, QString>, QString> kUpgradeDefaults = {
    {{"DrawPaths", "unitVersion"}, "0"},
    {{"Tapes", "unitVersion"}, "0"},
    {{"ReviewDrawPaths", "unitVersion"}, "0"},
    {{"Tapes", "coordinateSpace"}, "-1"},
    {{"DocCardContents", "coordinateUnitVersion"}, "0"},
    {{"MindMapNodes", "coordinateUnitVersion"}, "0"},
    {{"MindMapBackgroundBoards", "coordinateUnitVersion"}, "0"},
    {{"MindMapFreeTexts", "coordinateUnitVersion"}, "0"},
    {{"DrawPaths", "coordinateUnitVersion"}, "0"},
    {{"Tapes", "coordinateUnitVersion"}, "0"},
    {{"TextOrPictureInfos", "coordinateUnitVersion"}, "0"},
    {{"BeautifiedHandwritingGlyphs", "coordinateUnitVersion"}, "0"},
    {{"ReviewDrawPaths", "coordinateUnitVersion"}, "0"},
    {{"ReviewObjects", "coordinateUnitVersion"}, "0"},
    {{"StudyDocuments", "canvasCoordinateUnitVersion"}, "0"},
    {{"StudyVisualInfos", "mindMapCoordinateUnitVersion"}, "0"},
};

// Whatever has no entry counts as present since version 1, so a forgotten entry puts a new item
// into every old file.
template <typename Map, typename Key>
int sinceIn(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? 1 : it->second;
}

}  // namespace

int LegacyDatabaseFile::tableSince(const QString& table) { return sinceIn(kTableSince, table); }

// A column cannot be older than its table. An unlisted column of `MindMapFreeTexts` gives max(7,
// 1) = 7, while `stagedRefsJson` of `SyncPendingChanges` gives max(2, 4) = 4.
int LegacyDatabaseFile::columnSince(const QString& table, const QString& column) {
  return std::max(tableSince(table), sinceIn(kColumnSince, std::pair(table, column)));
}

// The same rule holds for an index and the table it belongs to. Those dated
// `DatabaseSchema::version + 1` are left out for every version up to the current one.
int LegacyDatabaseFile::indexSince(const QString& index) {
  return std::max(tableSince(DatabaseSchema::index(index).table), sinceIn(kIndexSince, index));
}

void LegacyDatabaseFile::create(const QString& path, int version) {
  auto database = run(SqliteWorker::openAsync(path));
  for (const auto& table : DatabaseSchema::tables()) {
    if (tableSince(table.name) > version) continue;
    // Name and unique groups are taken over as they are now; only the columns are filtered, and
    // they keep their order in the schema.
    TableDefinition old{table.name, {}, table.uniqueGroups};
    for (const auto& column : table.columns) {
      if (columnSince(table.name, column.name) <= version) old.columns.push_back(column);
    }
    run(database->execute(DatabaseSchema::createTableSql(old, false)));
  }
  // Indexes come after the tables because SQLite can only create an index on a table that exists.
  for (const auto& index : DatabaseSchema::indexes()) {
    if (indexSince(index.name) <= version) run(database->execute(DatabaseSchema::createIndexSql(index)));
  }
  // The triggers belong to the stroke cache table, so they appear from the same version on, which
  // is 22.
  if (version >= tableSince("StrokeCacheRevisions")) {
    for (const auto& sql : DatabaseSchema::strokeCacheTriggerSql()) run(database->execute(sql));
  }
  run(database->execute(QStringLiteral("PRAGMA user_version = %1").arg(version)));
  // Closed before returning, so that the caller can open or copy the finished file.
  run(database->closeAsync());
}

// Expects the lines of a table to stand together, since a change of the table name is what ends a
// table.
QStringList LegacyDatabaseFile::upgradedColumnListing(const QStringList& freshListing, int version) {
  // Fields of a line: table, column, type, notnull, default, pk.
  QStringList lines;
  // Collects the current table's columns that the upgrade adds. They are held back until the table
  // ends because SQLite appends an added column after the existing ones, wherever the fresh schema
  // has it.
  std::vector<QStringList> added;
  QString currentTable;
  const auto flushAdded = [&] {
    // Upgrade steps run in version order, so the columns line up by version. For `DrawPaths` from
    // version 10 that puts `unitVersion` (17) before `coordinateUnitVersion` (18) and the two of
    // version 21 last. The stable sort keeps columns of one version in their fresh order.
    std::stable_sort(added.begin(), added.end(), [](const QStringList& a, const QStringList& b) {
      return columnSince(a[0], a[1]) < columnSince(b[0], b[1]);
    });
    for (const auto& fields : added) lines << fields.join(u'|');
    added.clear();
  };
  for (const auto& freshLine : freshListing) {
    QStringList fields = freshLine.split(u'|');
    if (fields[0] != currentTable) {
      // The held columns belong to the table just finished, so they must go out before the first
      // line of the next.
      flushAdded();
      currentTable = fields[0];
    }
    // A table newer than the file is created whole by the upgrade, so its lines stay as in a fresh
    // database. Starting from version 5, `MindMapFreeTexts` (7) is such a table.
    if (tableSince(fields[0]) > version || columnSince(fields[0], fields[1]) <= version) {
      lines << freshLine;
      continue;
    }
    // Rows written before the upgrade need a value that marks them as old, so some columns get
    // another default than in a fresh schema. Columns without an entry keep the fresh default.
    const auto upgraded = kUpgradeDefaults.find({fields[0], fields[1]});
    if (upgraded != kUpgradeDefaults.end()) fields[4] = upgraded->second;
    added.push_back(fields);
  }
  // No further table name follows the last table, so its added columns would be lost without this
  // call.
  flushAdded();
  return lines;
}

// Tables come in schema order and columns in the order the database holds them, which is what
// makes the place of an added column visible. A column without a default leaves its field empty,
// so a line still splits into six parts.
QStringList LegacyDatabaseFile::columnListing(SqlExecutor& database) {
  QStringList lines;
  for (const auto& table : DatabaseSchema::tables()) {
    for (const auto& c : run(database.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.name)))) {
      const QString dflt =
          c["dflt_value"].is_null() ? QString() : QString::fromStdString(c["dflt_value"].get<std::string>());
      lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(table.name, QString::fromStdString(c["name"].get<std::string>()),
                        QString::fromStdString(c["type"].get<std::string>()))
                   .arg(c["notnull"].get<int>())
                   .arg(dflt)
                   .arg(c["pk"].get<int>());
    }
  }
  return lines;
}

QStringList LegacyDatabaseFile::freshColumnListing() {
  QFile file(tk::test::fromProgramFolder(VORAZO_TEST_SOURCE_DIR "/app/database/fresh_schema_columns.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  // Empty lines are dropped because a line without separators has no column field, which
  // `upgradedColumnListing` reads from each line.
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace tk::test
