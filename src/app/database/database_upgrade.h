#pragma once

#include "toolkit/sqlite/sqlite_worker.h"

// Brings a file of an older schema version (1 to 23) to the current one,
// inside the opening's transaction. Every step first looks whether the file
// already has what it adds, so it changes nothing there.
class DatabaseUpgrade {
 public:
  static QCoro::Task<void> upgradeAsync(tk::SqlTransaction& txn, int oldVersion);
  // The indexes that serve reads only. Files of the current version that
  // an earlier build wrote gain them too: they change no data, so the file
  // keeps its version and stays readable by every install of it.
  static QCoro::Task<void> ensureLookupIndexesAsync(tk::SqlExecutor& txn);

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
