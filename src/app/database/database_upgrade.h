#pragma once

#include "toolkit/sqlite/sqlite_worker.h"

// Brings a file of an older schema version to the current one, inside the
// opening's transaction.
class DatabaseUpgrade {
 public:
  static QCoro::Task<void> upgradeAsync(tk::SqlTransaction& txn, int oldVersion);
};
