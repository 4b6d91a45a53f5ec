#pragma once

#include "database/repos/repos_base.h"

#include <QCoroTask>

// Whole rows written or deleted as one batch of statements on the caller's
// executor, for the many-table changes that bypass the repositories.
class RowBatches : private ReposBase {
 public:
  // The rows come from SELECT * of the table, so they share their columns.
  static QCoro::Task<void> insertAllAsync(tk::SqlExecutor& executor, const QString& table, const tk::SqlRows& rows,
                                          QString conflict = {});
  static QCoro::Task<void> deleteAllByIdAsync(tk::SqlExecutor& executor, const QString& table, const tk::SqlRows& rows);
};
