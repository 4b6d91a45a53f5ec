#pragma once

#include "toolkit/sqlite/sqlite_worker.h"

// The steps that make the schema. A fresh file runs them all; upgrades of
// older files reuse the steps that create what is missing.
class DatabaseCreationSteps {
 public:
  // Creates the table with the indexes that belong to it; ifNotExists makes
  // the step safe on a file that may already have it.
  static QCoro::Task<void> createTableAsync(tk::SqlExecutor& txn, QString table, bool ifNotExists);
  // The table alone, for an upgrade that must first give a table the file
  // already had the columns its indexes name.
  static QCoro::Task<void> createTableWithoutIndexesAsync(tk::SqlExecutor& txn, QString table, bool ifNotExists);
  static QCoro::Task<void> createIndexesAsync(tk::SqlExecutor& txn, QString table);
  static QCoro::Task<void> createStrokeCacheTriggersAsync(tk::SqlExecutor& txn);
  // Every table, index and trigger of the current version, in creation order.
  static QCoro::Task<void> createAllAsync(tk::SqlExecutor& txn);
};
