#pragma once

#include "toolkit/sqlite/sql_executor.h"

#include <QStringList>

// What an existing file holds: its tables and their columns. Upgrade steps
// look before they add, so each step can run on a file that already has
// what it adds.
class DatabaseTableInfo {
 public:
  enum class WhenTableMissing { skip, fail };

  static QCoro::Task<bool> tableExistsAsync(tk::SqlExecutor& txn, QString table);
  // Empty when there is no such table.
  static QCoro::Task<QStringList> columnsAsync(tk::SqlExecutor& txn, QString table);
  // Adds the column of the current schema, with its upgrade-time default, at
  // the end of the table unless the table already has it.
  static QCoro::Task<void> ensureColumnAsync(tk::SqlExecutor& txn, QString table, QString column,
                                             WhenTableMissing whenMissing);
};
