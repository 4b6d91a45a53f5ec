/*
 * Holds the ordered list of steps that bring an older database file to the current schema, and the
 * bodies of the steps that create sync tables, add columns, build indexes or number review cards.
 * upgradeAsync awaits the steps one after another on a single transaction, so a later step can
 * rely on what an earlier one added. Table, column and index definitions are looked up by name
 * elsewhere, and the unit conversions are delegated to DatabaseUnitMigration. Some helpers serve
 * several steps, so a file can pass through the same helper twice in one upgrade.
 */
#include "database/database_upgrade.h"

#include "database/database_creation_steps.h"
#include "database/database_schema.h"
#include "database/database_table_info.h"
#include "database/database_unit_migration.h"

#include <QDebug>

#include <functional>

namespace {

using WhenUpgradedTableMissing = DatabaseTableInfo::WhenTableMissing;
using Step = std::function<QCoro::Task<void>(tk::SqlExecutor&)>;

// The lambda keeps only the pointer, so the name must outlive the step; the list in upgradeAsync
// passes string literals.
Step createTable(const char* table) {
  return [table](tk::SqlExecutor& txn) { return DatabaseCreationSteps::createTableAsync(txn, table, true); };
}

// Captures by value, because the step runs long after this call has returned; both names are kept
// as bare pointers and must be literals too.
Step ensureColumn(const char* table, const char* column, WhenUpgradedTableMissing whenMissing) {
  return [=](tk::SqlExecutor& txn) { return DatabaseTableInfo::ensureColumnAsync(txn, table, column, whenMissing); };
}

// The arguments fill %1 to %3 in turn, so a file of version 7 logs oldVersion=7 beside the version
// it is going to.
QString upgradeLine(const char* what, int oldVersion) {
  return QStringLiteral("数据库升级%1：oldVersion=%2, newVersion=%3")
      .arg(what)
      .arg(oldVersion)
      .arg(DatabaseSchema::version);
}

}  // namespace

QCoro::Task<void> DatabaseUpgrade::upgradeAsync(tk::SqlTransaction& txn, int oldVersion) {
  qInfo().noquote() << upgradeLine("开始", oldVersion);
  // Each step runs when the file is older than the version it belongs to.
  const std::vector<std::pair<int, Step>> steps = {
      {2, &_createSyncTablesAsync},
      {3, &_ensureSyncStudySetSettingsFailureColumnsAsync},
      {4, &_ensureSyncPendingChangesStagedRefsColumnAsync},
      {4, createTable("SyncStagedResources")},
      {5, createTable("BeautifiedHandwritingGlyphs")},
      {6, createTable("MindMapBackgroundBoards")},
      {7, createTable("MindMapFreeTexts")},
      {8, &_ensureReviewCardsSortIndexAsync},
      {9, &_ensureSyncRequiredProtocolVersionColumnsAsync},
      {10, &_ensureSyncObjectSchemaVersionColumnsAsync},
      {11, createTable("StudyDocumentOutlines")},
      {11, createTable("StudyDocumentOutlineImportStates")},
      {12, createTable("StudyDocumentOutlineViewStates")},
      {13, createTable("StudyDocumentBookmarks")},
      {14, ensureColumn("DocCardContents", "styledTextJson", WhenUpgradedTableMissing::fail)},
      {15, ensureColumn("StudyVisualInfos", "mindMapPosition", WhenUpgradedTableMissing::skip)},
      {16, &_ensureStudyDocumentVerticalMarginColumnsAsync},
      {17, &DatabaseUnitMigration::_migrateDrawingWidthsToMillimetersAsync},
      {18, ensureColumn("DocCardContents", "coordinateUnitVersion", WhenUpgradedTableMissing::skip)},
      {18, &DatabaseUnitMigration::_migrateCanvasCoordinatesToMillimetersAsync},
      {19, ensureColumn("StudyDocumentVisualInfos", "documentOrder", WhenUpgradedTableMissing::fail)},
      {20, ensureColumn("TextOrPictureInfos", "isLocked", WhenUpgradedTableMissing::fail)},
      {21, &_ensureStrokeAlgorithmColumnsAsync},
      {22, &_createStrokeCacheRevisionsAsync},
      {23, ensureColumn("StudyDocuments", "pageOrder", WhenUpgradedTableMissing::fail)},
      {24, &_createSyncPendingObjectIndexAsync},
      {DatabaseSchema::version + 1, &_ensureSyncBlobCacheStudySetIdAsync},
      {DatabaseSchema::version + 1, &ensureLookupIndexesAsync},
  };
  // The order of the list is the order of execution. Version 18 shows why it matters: its first
  // entry adds coordinateUnitVersion to DocCardContents, and its second converts coordinates and
  // marks the rows by that column. A new step therefore belongs after everything it reads.
  for (const auto& [below, step] : steps) {
    // A file of version 17 skips the entry for 17, since 17 < 17 is false, and starts with those
    // for 18. The last two entries carry the current version plus one, so they run for a file of
    // whatever version gets here.
    if (oldVersion < below) co_await step(txn);
  }
  qInfo().noquote() << upgradeLine("完成", oldVersion);
}

// Works in three passes over the tables: create them bare, add the later columns, then build the
// indexes. Only a file of version 1 comes here; SyncStagedResources has its own entry for version
// 4 as well, because files of versions 2 and 3 skip this step.
QCoro::Task<void> DatabaseUpgrade::_createSyncTablesAsync(tk::SqlExecutor& txn) {
  static const char* const tables[] = {"SyncStudySetSettings", "SyncStates",          "SyncObjectStates",
                                       "SyncPendingChanges",   "SyncBlobCache",       "SyncStagedResources",
                                       "CloudStudySetCache"};
  for (const char* table : tables) co_await DatabaseCreationSteps::createTableWithoutIndexesAsync(txn, table, true);
  // Tables that an earlier file already had may lack the later columns,
  // which their indexes may name.
  co_await _ensureSyncStudySetSettingsFailureColumnsAsync(txn);
  co_await _ensureSyncPendingChangesStagedRefsColumnAsync(txn);
  co_await _ensureSyncBlobCacheStudySetIdAsync(txn);
  for (const char* table : tables) co_await DatabaseCreationSteps::createIndexesAsync(txn, table);
}

// A file of version 1 runs this twice, from _createSyncTablesAsync and again as the step for
// version 3, so it has to stay repeatable.
QCoro::Task<void> DatabaseUpgrade::_ensureSyncStudySetSettingsFailureColumnsAsync(tk::SqlExecutor& txn) {
  for (const char* column : {"lastSyncErrorCode", "lastSyncErrorDetail"}) {
    co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncStudySetSettings", column, WhenUpgradedTableMissing::fail);
  }
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncPendingChangesStagedRefsColumnAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncPendingChanges", "stagedRefsJson", WhenUpgradedTableMissing::fail);
}

// The column has to exist before the renumbering writes to it. The renumbering covers the whole
// table, so order values that a file already held are replaced.
QCoro::Task<void> DatabaseUpgrade::_ensureReviewCardsSortIndexAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "ReviewCards", "reviewSortIndex", WhenUpgradedTableMissing::fail);
  co_await txn.execute(DatabaseSchema::createIndexSql(DatabaseSchema::index("idx_review_cards_group_sort")));
  co_await renumberReviewCardsAsync(txn);
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncRequiredProtocolVersionColumnsAsync(tk::SqlExecutor& txn) {
  for (const char* table : {"SyncPendingChanges", "CloudStudySetCache"}) {
    co_await DatabaseTableInfo::ensureColumnAsync(txn, table, "requiredSyncProtocolVersion", WhenUpgradedTableMissing::fail);
  }
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncObjectSchemaVersionColumnsAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncPendingChanges", "payloadSchemaVersion",
                                                WhenUpgradedTableMissing::fail);
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "CloudStudySetCache", "requiredObjectSchemaVersionsJson",
                                                WhenUpgradedTableMissing::fail);
}

QCoro::Task<void> DatabaseUpgrade::_ensureStudyDocumentVerticalMarginColumnsAsync(tk::SqlExecutor& txn) {
  for (const char* column : {"kuotuTop", "kuotuBottom", "pageMargins"}) {
    co_await DatabaseTableInfo::ensureColumnAsync(txn, "StudyDocuments", column, WhenUpgradedTableMissing::skip);
  }
}

QCoro::Task<void> DatabaseUpgrade::_ensureStrokeAlgorithmColumnsAsync(tk::SqlExecutor& txn) {
  for (const char* table : {"DrawPaths", "ReviewDrawPaths"}) {
    for (const char* column : {"strokeAlgorithmVersion", "traceCalmness"}) {
      co_await DatabaseTableInfo::ensureColumnAsync(txn, table, column, WhenUpgradedTableMissing::skip);
    }
  }
}

// Both calls use the upgrade's transaction, so the table and its triggers are committed together
// or not at all.
QCoro::Task<void> DatabaseUpgrade::_createStrokeCacheRevisionsAsync(tk::SqlExecutor& txn) {
  co_await DatabaseCreationSteps::createTableAsync(txn, "StrokeCacheRevisions", true);
  co_await DatabaseCreationSteps::createStrokeCacheTriggersAsync(txn);
}

// The SQL comes from the schema's own definition, found by name, so renaming the index there means
// changing the name here.
QCoro::Task<void> DatabaseUpgrade::_createSyncPendingObjectIndexAsync(tk::SqlExecutor& txn) {
  co_await txn.execute(DatabaseSchema::createIndexSql(DatabaseSchema::index("idx_sync_pending_object_revision")));
}

// DBHelper also calls this at each opening of a file that is already current, with the connection
// itself instead of a transaction. There each statement stands alone, and a failure can leave the
// earlier indexes in place.
QCoro::Task<void> DatabaseUpgrade::ensureLookupIndexesAsync(tk::SqlExecutor& txn) {
  for (const char* index : {"idx_draw_paths_document", "idx_review_records_card", "idx_sync_blob_cache_study_set",
                            "idx_sync_pending_changes_study_set_created"}) {
    co_await txn.execute(DatabaseSchema::createIndexSql(DatabaseSchema::index(index)));
  }
}

// Besides the step for version 2, this runs near the end of every upgrade, just ahead of the
// lookup indexes.
QCoro::Task<void> DatabaseUpgrade::_ensureSyncBlobCacheStudySetIdAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncBlobCache", "studySetId", WhenUpgradedTableMissing::fail);
}

// Sorts in SQL and counts in memory: with cards a and b in group g1 and card c in group g2, the
// result is a=0, b=1, c=0.
QCoro::Task<void> DatabaseUpgrade::renumberReviewCardsAsync(tk::SqlExecutor& txn) {
  const auto rows = co_await txn.query(QStringLiteral(
      "SELECT \"id\", \"groupId\" FROM \"ReviewCards\" ORDER BY \"groupId\" ASC, \"creationTime\" ASC, \"id\" ASC"));
  std::vector<tk::SqlStatement> updates;
  QString group;
  qint64 counter = 0;
  for (const auto& row : rows) {
    const QString id = row["id"].is_string() ? tk::json::toText(row["id"]) : QString();
    const QString groupId = row["groupId"].is_string() ? tk::json::toText(row["groupId"]) : QString();
    // A row whose id or group is null, empty or not text keeps the index it has and uses up no
    // number.
    if (id.isEmpty() || groupId.isEmpty()) continue;
    // The rows come sorted by group, so a change of groupId means that the previous group is
    // finished. The empty start value never equals a real group, as empty ones were skipped above.
    if (groupId != group) {
      group = groupId;
      counter = 0;
    }
    updates.push_back({QStringLiteral("UPDATE \"ReviewCards\" SET \"reviewSortIndex\" = ? WHERE \"id\" = ?"),
                       {counter++, id.toStdString()}});
  }
  // The updates are collected first and sent as one batch; a table without usable rows sends
  // nothing.
  if (!updates.empty()) co_await txn.batch(std::move(updates));
}
