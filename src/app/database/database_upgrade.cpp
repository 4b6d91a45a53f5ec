#include "database/database_upgrade.h"

#include "database/database_creation_steps.h"
#include "database/database_schema.h"
#include "database/database_table_info.h"
#include "database/database_unit_migration.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <functional>

namespace {

using WhenUpgradedTableMissing = DatabaseTableInfo::WhenTableMissing;
using Step = std::function<QCoro::Task<void>(tk::SqlExecutor&)>;

Step createTable(const char* table) {
  return [table](tk::SqlExecutor& txn) { return DatabaseCreationSteps::createTableAsync(txn, table, true); };
}

Step ensureColumn(const char* table, const char* column, WhenUpgradedTableMissing whenMissing) {
  return [=](tk::SqlExecutor& txn) { return DatabaseTableInfo::ensureColumnAsync(txn, table, column, whenMissing); };
}

const QString kUnfinishedSuffix = QStringLiteral(".tmp");

// Renaming over the old file is atomic: the name always holds a whole copy.
void replaceFile(const QString& from, const QString& to) {
  std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()));
}

// One full copy of the notes is enough to recover from; older ones would
// only pile up.
void deleteOtherBackups(const QString& kept, const QString& databaseFileName) {
  const QFileInfo keptFile(kept);
  const QDir directory = keptFile.dir();
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (name != keptFile.fileName() && DatabaseUpgrade::isBackupFileName(name, databaseFileName)) {
      QFile::remove(directory.filePath(name));
    }
  }
}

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
  };
  for (const auto& [below, step] : steps) {
    if (oldVersion < below) co_await step(txn);
  }
  qInfo().noquote() << upgradeLine("完成", oldVersion);
}

QCoro::Task<std::optional<QString>> DatabaseUpgrade::backupBeforeUpgradeAsync(tk::SqliteWorker& database,
                                                                            int oldVersion) {
  const QString path = QStringLiteral("%1.v%2.bak").arg(database.path()).arg(oldVersion);
  const QString unfinished = path + kUnfinishedSuffix;
  bool written = false;
  try {
    // VACUUM INTO refuses a file that is not empty: one left by a copy that
    // was cut off goes first.
    QFile::remove(unfinished);
    co_await database.execute(QStringLiteral("VACUUM INTO ?"), {unfinished.toStdString()});
    replaceFile(unfinished, path);
    written = true;
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("数据库升级前备份失败，继续升级：path=%1, error=%2")
                                .arg(path, QString::fromUtf8(error.what()));
  }
  if (!written) {
    QFile::remove(unfinished);
    co_return std::nullopt;
  }
  deleteOtherBackups(path, QFileInfo(database.path()).fileName());
  qInfo().noquote() << QStringLiteral("数据库升级前已备份：") + path;
  co_return path;
}

bool DatabaseUpgrade::isBackupFileName(const QString& fileName, const QString& databaseFileName) {
  const QRegularExpression backup(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(databaseFileName) + QStringLiteral(R"(\.v\d+\.bak)") +
      QStringLiteral("(%1)?").arg(QRegularExpression::escape(kUnfinishedSuffix))));
  return backup.match(fileName).hasMatch();
}

QCoro::Task<void> DatabaseUpgrade::_createSyncTablesAsync(tk::SqlExecutor& txn) {
  for (const char* table : {"SyncStudySetSettings", "SyncStates", "SyncObjectStates", "SyncPendingChanges",
                            "SyncBlobCache", "SyncStagedResources", "CloudStudySetCache"}) {
    co_await DatabaseCreationSteps::createTableAsync(txn, table, true);
  }
  // Tables that an earlier file already had may lack the later columns.
  co_await _ensureSyncStudySetSettingsFailureColumnsAsync(txn);
  co_await _ensureSyncPendingChangesStagedRefsColumnAsync(txn);
  co_await _ensureSyncBlobCacheStudySetIdAsync(txn);
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncStudySetSettingsFailureColumnsAsync(tk::SqlExecutor& txn) {
  for (const char* column : {"lastSyncErrorCode", "lastSyncErrorDetail"}) {
    co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncStudySetSettings", column, WhenUpgradedTableMissing::fail);
  }
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncPendingChangesStagedRefsColumnAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncPendingChanges", "stagedRefsJson", WhenUpgradedTableMissing::fail);
}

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

QCoro::Task<void> DatabaseUpgrade::_createStrokeCacheRevisionsAsync(tk::SqlExecutor& txn) {
  co_await DatabaseCreationSteps::createTableAsync(txn, "StrokeCacheRevisions", true);
  co_await DatabaseCreationSteps::createStrokeCacheTriggersAsync(txn);
}

QCoro::Task<void> DatabaseUpgrade::_createSyncPendingObjectIndexAsync(tk::SqlExecutor& txn) {
  co_await txn.execute(DatabaseSchema::createIndexSql(DatabaseSchema::index("idx_sync_pending_object_revision")));
}

QCoro::Task<void> DatabaseUpgrade::_ensureSyncBlobCacheStudySetIdAsync(tk::SqlExecutor& txn) {
  co_await DatabaseTableInfo::ensureColumnAsync(txn, "SyncBlobCache", "studySetId", WhenUpgradedTableMissing::fail);
}

QCoro::Task<void> DatabaseUpgrade::renumberReviewCardsAsync(tk::SqlExecutor& txn) {
  const auto rows = co_await txn.query(QStringLiteral(
      "SELECT \"id\", \"groupId\" FROM \"ReviewCards\" ORDER BY \"groupId\" ASC, \"creationTime\" ASC, \"id\" ASC"));
  std::vector<tk::SqlStatement> updates;
  QString group;
  qint64 counter = 0;
  for (const auto& row : rows) {
    const QString id = row["id"].is_string() ? tk::json::toText(row["id"]) : QString();
    const QString groupId = row["groupId"].is_string() ? tk::json::toText(row["groupId"]) : QString();
    if (id.isEmpty() || groupId.isEmpty()) continue;
    if (groupId != group) {
      group = groupId;
      counter = 0;
    }
    updates.push_back({QStringLiteral("UPDATE \"ReviewCards\" SET \"reviewSortIndex\" = ? WHERE \"id\" = ?"),
                       {counter++, id.toStdString()}});
  }
  if (!updates.empty()) co_await txn.batch(std::move(updates));
}
