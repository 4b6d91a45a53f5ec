#pragma once

#include "toolkit/sqlite/sql_executor.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// One transaction of a store whose operations put back in memory what they
// changed when the rows could not be written.
struct StoreTransaction {
  using Action = std::function<QCoro::Task<void>(tk::SqlExecutor&)>;
  // Completes once the action's transaction committed; fails with the
  // action's error after rolling back.
  using Runner = std::function<QCoro::Task<void>(Action)>;

  // Runs the action through the runner: the failure's text, or none once
  // it committed.
  static QCoro::Task<std::optional<QString>> failureOf(Runner runner, Action action);
};
