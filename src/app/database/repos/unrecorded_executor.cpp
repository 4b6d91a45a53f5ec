/*
 * Forwards each call to the wrapped executor and adds a Suppression around commit actions, so that
 * reports made in them are dropped.
 */
#include "database/repos/unrecorded_executor.h"

#include "database/repos/sync_change_recorder.h"

QCoro::Task<tk::SqlRows> UnrecordedExecutor::query(QString sql, tk::SqlArgs args) {
  return _executor.query(std::move(sql), std::move(args));
}

QCoro::Task<tk::SqlResult> UnrecordedExecutor::execute(QString sql, tk::SqlArgs args) {
  return _executor.execute(std::move(sql), std::move(args));
}

QCoro::Task<std::vector<tk::SqlResult>> UnrecordedExecutor::batch(std::vector<tk::SqlStatement> statements) {
  return _executor.batch(std::move(statements));
}

QCoro::Task<void> UnrecordedExecutor::atomically(std::function<QCoro::Task<void>(tk::SqlExecutor&)> body) {
  // The inner executor is wrapped again; otherwise commit actions registered inside the block
  // would be recorded. The co_await keeps body alive for the reference capture.
  co_await _executor.atomically([&body](tk::SqlExecutor& inner) -> QCoro::Task<void> {
    UnrecordedExecutor unrecorded(inner);
    co_await body(unrecorded);
  });
}

// The action runs synchronously, so recording is off for it alone.
void UnrecordedExecutor::afterCommit(std::function<void()> action) {
  _executor.afterCommit([action = std::move(action)] {
    SyncChangeRecorder::Suppression off;
    action();
  });
}
