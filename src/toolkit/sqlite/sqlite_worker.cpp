#include "toolkit/sqlite/sqlite_worker.h"

#include "toolkit/sqlite/sqlite_connection_thread.h"

#include <sqlite3.h>

namespace tk {

QString sqlBeginStatement(SqlTransactionMode mode) {
  switch (mode) {
    case SqlTransactionMode::deferred:
      return QStringLiteral("BEGIN DEFERRED");
    case SqlTransactionMode::exclusive:
      return QStringLiteral("BEGIN EXCLUSIVE");
    case SqlTransactionMode::immediate:
      break;
  }
  return QStringLiteral("BEGIN IMMEDIATE");
}

SqliteWorker::SqliteWorker(QString path, std::unique_ptr<SqliteConnectionThread> thread)
    : _path(std::move(path)), _thread(std::move(thread)) {}

SqliteWorker::~SqliteWorker() = default;

QCoro::Task<std::shared_ptr<SqliteWorker>> SqliteWorker::openAsync(QString path) {
  auto thread = std::make_unique<SqliteConnectionThread>();
  co_await thread->run<void>([path](SqliteConnectionThread& connection) { connection.open(path); });
  co_return std::shared_ptr<SqliteWorker>(new SqliteWorker(std::move(path), std::move(thread)));
}

SqliteConnectionThread& SqliteWorker::connection() {
  if (!_thread) throw SqliteError(SQLITE_MISUSE, "database is closed");
  return *_thread;
}

QCoro::Task<SqlRows> SqliteWorker::submitQuery(QString sql, SqlArgs args) {
  observe(sql);
  return connection().run<SqlRows>([sql = std::move(sql), args = std::move(args)](SqliteConnectionThread& c) {
    return c.query(sql, args);
  });
}

QCoro::Task<SqlResult> SqliteWorker::submitExecute(QString sql, SqlArgs args) {
  observe(sql);
  return connection().run<SqlResult>([sql = std::move(sql), args = std::move(args)](SqliteConnectionThread& c) {
    return c.execute(sql, args);
  });
}

QCoro::Task<std::vector<SqlResult>> SqliteWorker::submitBatch(std::vector<SqlStatement> statements,
                                                              bool ownTransaction) {
  for (const auto& statement : statements) observe(statement.sql);
  return connection().run<std::vector<SqlResult>>(
      [statements = std::move(statements), ownTransaction](SqliteConnectionThread& c) {
        return c.batch(statements, ownTransaction);
      });
}

// The gate is held only while the job is queued (the submit coroutines queue
// before their first suspension): once queued, order is the
// queue's, and a transaction that takes the gate next waits behind it.
QCoro::Task<SqlRows> SqliteWorker::query(QString sql, SqlArgs args) {
  auto gate = co_await _gate.lock();
  auto queued = submitQuery(std::move(sql), std::move(args));
  gate.unlock();
  co_return co_await std::move(queued);
}

QCoro::Task<SqlResult> SqliteWorker::execute(QString sql, SqlArgs args) {
  auto gate = co_await _gate.lock();
  auto queued = submitExecute(std::move(sql), std::move(args));
  gate.unlock();
  co_return co_await std::move(queued);
}

QCoro::Task<std::vector<SqlResult>> SqliteWorker::batch(std::vector<SqlStatement> statements) {
  auto gate = co_await _gate.lock();
  auto queued = submitBatch(std::move(statements), true);
  gate.unlock();
  co_return co_await std::move(queued);
}

QCoro::Task<void> SqliteWorker::closeAsync() {
  if (!_thread) co_return;
  auto gate = co_await _gate.lock();
  co_await _thread->run<void>([](SqliteConnectionThread& c) { c.close(); });
  _thread.reset();
}

QString SqliteWorker::libraryVersion() { return QString::fromLatin1(sqlite3_libversion()); }

int SqliteWorker::libraryVersionNumber() { return sqlite3_libversion_number(); }

QCoro::Task<SqlRows> SqlTransaction::query(QString sql, SqlArgs args) {
  co_return co_await _worker.submitQuery(std::move(sql), std::move(args));
}

QCoro::Task<SqlResult> SqlTransaction::execute(QString sql, SqlArgs args) {
  co_return co_await _worker.submitExecute(std::move(sql), std::move(args));
}

QCoro::Task<std::vector<SqlResult>> SqlTransaction::batch(std::vector<SqlStatement> statements) {
  co_return co_await _worker.submitBatch(std::move(statements), false);
}

void SqlTransaction::runCommitActions() {
  auto actions = std::move(_afterCommit);
  for (auto& action : actions) action();
}

}  // namespace tk
