#pragma once

#include "toolkit/async/async_mutex.h"
#include "toolkit/sqlite/sql_executor.h"


#include <memory>

namespace tk {

class SqliteConnectionThread;
class SqlTransaction;

enum class SqlTransactionMode { deferred, immediate, exclusive };

// The one connection to a database file. A thread of its own owns the
// sqlite3 handle; the event loop hands it SQL text and bound values and
// awaits plain rows, so no statement ever runs on the loop. Statements run
// in the order they were issued. While a transaction is open it holds the
// worker: statements issued on the database meanwhile wait until it ends.
class SqliteWorker final : public SqlExecutor {
 public:
  ~SqliteWorker() override;
  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  // Opens (and creates) the file; raises SqliteError when it cannot.
  static QCoro::Task<std::shared_ptr<SqliteWorker>> openAsync(QString path);

  QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
  QCoro::Task<SqlResult> execute(QString sql, SqlArgs args = {}) override;
  QCoro::Task<std::vector<SqlResult>> batch(std::vector<SqlStatement> statements) override;
  void afterCommit(std::function<void()> action) override { action(); }

  // Runs body inside BEGIN … COMMIT. An exception from body (or from the
  // commit) rolls back and reaches the caller; actions registered with
  // afterCommit on the transaction run only after a successful commit.
  template <typename Body>
  auto transaction(Body body, SqlTransactionMode mode = SqlTransactionMode::immediate)
      -> decltype(body(std::declval<SqlTransaction&>()));

  QCoro::Task<void> closeAsync();
  bool isOpen() const { return _thread != nullptr; }
  const QString& path() const { return _path; }

  // Sees the SQL text of every statement as it is queued, on the event loop:
  // the statement log of a test or a benchmark. Null stops it.
  void setStatementObserver(std::function<void(const QString& sql)> observer) {
    _statementObserver = std::move(observer);
  }

  static QString libraryVersion();
  // As sqlite3_libversion_number: 3033000 for 3.33.0.
  static int libraryVersionNumber();

 private:
  friend class SqlTransaction;
  SqliteWorker(QString path, std::unique_ptr<SqliteConnectionThread> thread);

  // Queue work on the connection's thread without the transaction gate.
  QCoro::Task<SqlRows> submitQuery(QString sql, SqlArgs args);
  QCoro::Task<SqlResult> submitExecute(QString sql, SqlArgs args);
  QCoro::Task<std::vector<SqlResult>> submitBatch(std::vector<SqlStatement> statements, bool ownTransaction);
  SqliteConnectionThread& connection();
  void observe(const QString& sql) const {
    if (_statementObserver) _statementObserver(sql);
  }

  QString _path;
  std::unique_ptr<SqliteConnectionThread> _thread;
  AsyncMutex _gate;
  std::function<void(const QString&)> _statementObserver;
};

// A transaction opened by SqliteWorker::transaction. Valid only inside the
// body; statements on it bypass the gate that holds everyone else back.
class SqlTransaction final : public SqlExecutor {
 public:
  explicit SqlTransaction(SqliteWorker& worker) : _worker(worker) {}

  QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
  QCoro::Task<SqlResult> execute(QString sql, SqlArgs args = {}) override;
  QCoro::Task<std::vector<SqlResult>> batch(std::vector<SqlStatement> statements) override;
  void afterCommit(std::function<void()> action) override { _afterCommit.push_back(std::move(action)); }

 private:
  friend class SqliteWorker;
  void runCommitActions();

  SqliteWorker& _worker;
  std::vector<std::function<void()>> _afterCommit;
};

QString sqlBeginStatement(SqlTransactionMode mode);

template <typename Body>
auto SqliteWorker::transaction(Body body, SqlTransactionMode mode) -> decltype(body(std::declval<SqlTransaction&>())) {
  auto gate = co_await _gate.lock();
  SqlTransaction txn(*this);
  co_await submitExecute(sqlBeginStatement(mode), {});
  std::exception_ptr failure;
  try {
    if constexpr (std::is_void_v<typename decltype(body(txn))::value_type>) {
      co_await body(txn);
      co_await submitExecute(QStringLiteral("COMMIT"), {});
      txn.runCommitActions();
      co_return;
    } else {
      auto result = co_await body(txn);
      co_await submitExecute(QStringLiteral("COMMIT"), {});
      txn.runCommitActions();
      co_return result;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed COMMIT can leave the transaction open; roll back in any case.
  try {
    co_await submitExecute(QStringLiteral("ROLLBACK"), {});
  } catch (...) {
  }
  std::rethrow_exception(failure);
}

}  // namespace tk
