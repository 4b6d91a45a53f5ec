#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QCoroTask>

#include <functional>

namespace tk {

// What statements run on: the database itself or a transaction a caller
// opened. Repositories take either and never need to know which.
class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  virtual QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) = 0;
  virtual QCoro::Task<SqlResult> execute(QString sql, SqlArgs args = {}) = 0;
  // All statements as one job on the worker, all or nothing: on the database
  // the batch has a transaction of its own; inside a transaction it joins it.
  virtual QCoro::Task<std::vector<SqlResult>> batch(std::vector<SqlStatement> statements) = 0;
  // Runs the action once what was written so far is durable: at once on the
  // database, after the commit inside a transaction, never after a rollback.
  virtual void afterCommit(std::function<void()> action) = 0;
  // Runs body so that its statements stand or fall together: on the
  // database in a transaction of its own, inside a transaction as part of it.
  virtual QCoro::Task<void> atomically(std::function<QCoro::Task<void>(SqlExecutor&)> body) = 0;
};

}  // namespace tk
