#pragma once

#include "toolkit/sqlite/sql_executor.h"

// Runs statements on another executor and its commit actions with sync
// recording off: what is written through it (changes that came from the
// sync server) is left out of the journal, while writes of every other
// caller are journaled as usual.
class UnrecordedExecutor final : public tk::SqlExecutor {
 public:
  explicit UnrecordedExecutor(tk::SqlExecutor& executor) : _executor(executor) {}

  QCoro::Task<tk::SqlRows> query(QString sql, tk::SqlArgs args = {}) override;
  QCoro::Task<tk::SqlResult> execute(QString sql, tk::SqlArgs args = {}) override;
  QCoro::Task<std::vector<tk::SqlResult>> batch(std::vector<tk::SqlStatement> statements) override;
  void afterCommit(std::function<void()> action) override;
  QCoro::Task<void> atomically(std::function<QCoro::Task<void>(tk::SqlExecutor&)> body) override;

 private:
  tk::SqlExecutor& _executor;
};
