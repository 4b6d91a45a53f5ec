#pragma once

#include "toolkit/sqlite/sqlite_worker.h"

#include <optional>

// Brings a file of an older schema version (1 to 23) to the current one,
// inside the opening's transaction. Every step first looks whether the file
// already has what it adds, so it changes nothing there.
class DatabaseUpgrade {
 public:
  static QCoro::Task<void> upgradeAsync(tk::SqlTransaction& txn, int oldVersion);
  // Copies the file beside itself ("note.db.v7.bak") before an upgrade, so
  // that the data of an older release can be recovered. The copy is written
  // under a temporary name and then put in place of any file of its name;
  // once it is there the backups of earlier upgrades are deleted. A copy
  // that cannot be made (a full disk, a read-only folder) is logged and
  // answers nothing: the upgrade, in its own transaction, goes on.
  static QCoro::Task<std::optional<QString>> backupBeforeUpgradeAsync(tk::SqliteWorker& database, int oldVersion);
  // Whether `fileName` is one of those copies of the database file
  // `databaseFileName`, finished or not.
  static bool isBackupFileName(const QString& fileName, const QString& databaseFileName);

 private:
  static QCoro::Task<void> _createSyncTablesAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureSyncStudySetSettingsFailureColumnsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureSyncPendingChangesStagedRefsColumnAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureReviewCardsSortIndexAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureSyncRequiredProtocolVersionColumnsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureSyncObjectSchemaVersionColumnsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureStudyDocumentVerticalMarginColumnsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureStrokeAlgorithmColumnsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _createStrokeCacheRevisionsAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _createSyncPendingObjectIndexAsync(tk::SqlExecutor& txn);
  static QCoro::Task<void> _ensureSyncBlobCacheStudySetIdAsync(tk::SqlExecutor& txn);
  // Numbers the cards of each group 0, 1, 2 … in order of creation, ties by id.
  static QCoro::Task<void> renumberReviewCardsAsync(tk::SqlExecutor& txn);
};
