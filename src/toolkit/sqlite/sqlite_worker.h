#pragma once

#include "toolkit/async/async_mutex.h"
#include "toolkit/async/job_thread.h"
#include "toolkit/sqlite/sql_executor.h"
#include "toolkit/sqlite/transaction_body.h"

#include <memory>
#include <optional>
#include <type_traits>

namespace tk {

class SqliteConnection;
class SqlTransaction;

enum class SqlTransactionMode { deferred, immediate, exclusive };

// The one connection to a database file. A thread of its own owns the
// sqlite3 handle; the event loop hands it SQL text and bound values and
// awaits plain rows, so no statement ever runs on the loop. Statements run
// in the order they were issued. While a transaction is open it holds the
// worker: statements issued on the database meanwhile wait until it ends.
// A statement issued on the database by the transaction's own body would
// wait for itself, so it fails with SQLITE_MISUSE instead; bodies are
// TransactionBody coroutines for that, which the worker tells apart from
// other code across all their awaits. Every coroutine of the worker keeps
// it alive while it runs.
class SqliteWorker final : public SqlExecutor, public std::enable_shared_from_this<SqliteWorker> {
 public:
  ~SqliteWorker() override;
  SqliteWorker(const SqliteWorker&) = delete;
  SqliteWorker& operator=(const SqliteWorker&) = delete;

  // Opens (and creates) the file; raises SqliteError when it cannot.
  static QCoro::Task<std::shared_ptr<SqliteWorker>> openAsync(QString path);

  // SQL text holds one statement; a text with a second one is refused.
  QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
  // Runs visit on the worker's thread for each row as it is stepped (see
  // SqliteConnection::each): a long list becomes the caller's records there,
  // and no row outlives its turn. visit must touch only what the awaiting
  // caller handed it.
  QCoro::Task<void> each(QString sql, SqlArgs args, std::function<void(const SqlRow&)> visit);
  QCoro::Task<SqlResult> execute(QString sql, SqlArgs args = {}) override;
  QCoro::Task<std::vector<SqlResult>> batch(std::vector<SqlStatement> statements) override;
  void afterCommit(std::function<void()> action) override { action(); }
  QCoro::Task<void> atomically(std::function<QCoro::Task<void>(SqlExecutor&)> body) override;

  // Runs body, a TransactionBody coroutine, inside BEGIN … COMMIT. An exception from body (or from the
  // commit) rolls back and reaches the caller. Actions registered with
  // afterCommit on the transaction run after a successful commit, once the
  // worker is free again; one that fails goes to ErrorRouter and the others
  // still run.
  template <typename Body>
  auto transaction(Body body, SqlTransactionMode mode = SqlTransactionMode::immediate)
      -> QCoro::Task<typename std::invoke_result_t<Body&, SqlTransaction&>::value_type>;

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
  SqliteWorker(QString path, std::unique_ptr<SqliteConnection> connection, std::unique_ptr<JobThread> thread);

  // Queue work on the connection's thread without the transaction gate;
  // resumer tells how the awaiting coroutine is resumed.
  QCoro::Task<SqlRows> submitQuery(QString sql, SqlArgs args, JobThread::Resumer resumer = {});
  QCoro::Task<SqlResult> submitExecute(QString sql, SqlArgs args, JobThread::Resumer resumer = {});
  QCoro::Task<std::vector<SqlResult>> submitBatch(std::vector<SqlStatement> statements, bool ownTransaction,
                                                  JobThread::Resumer resumer = {});
  QCoro::Task<qint64> submitInsertSelected(QString selectSql, std::vector<SqlArgs> selections, QString insertSql,
                                           JobThread::Resumer resumer);
  template <typename Job>
  auto submit(Job job, JobThread::Resumer resumer);
  // Queues the work once the gate is free; the gate is held only while it
  // is queued.
  template <typename T>
  QCoro::Task<T> throughGate(std::function<QCoro::Task<T>()> queue);
  // Resumes a transaction's body, or a plain coroutine it awaits, as code of
  // the body.
  JobThread::Resumer bodyResumer();
  void requireOutsideTransactionBody() const;
  template <typename Body>
  auto startBody(Body& body, SqlTransaction& txn) {
    TransactionBodyMark::Scope running(_bodies);
    return body(txn);
  }
  // Rolls back and raises failure, or frees the gate and runs the commit
  // actions.
  QCoro::Task<void> endTransaction(std::exception_ptr failure, AsyncMutex::Lock gate, SqlTransaction& txn);
  void observe(const QString& sql) const {
    if (_statementObserver) _statementObserver(sql);
  }

  QString _path;
  // Used on the thread only; declared first so that it outlives the thread.
  std::unique_ptr<SqliteConnection> _connection;
  std::unique_ptr<JobThread> _thread;
  AsyncMutex _gate;
  TransactionBodyMark _bodies;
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
  // As SqliteConnection::insertSelected, as one job on the worker.
  QCoro::Task<qint64> insertSelected(QString selectSql, std::vector<SqlArgs> selections, QString insertSql);
  void afterCommit(std::function<void()> action) override { _afterCommit.push_back(std::move(action)); }
  QCoro::Task<void> atomically(std::function<QCoro::Task<void>(SqlExecutor&)> body) override;

 private:
  friend class SqliteWorker;
  void runCommitActions();

  SqliteWorker& _worker;
  std::vector<std::function<void()>> _afterCommit;
};

QString sqlBeginStatement(SqlTransactionMode mode);

template <typename Body>
auto SqliteWorker::transaction(Body body, SqlTransactionMode mode)
    -> QCoro::Task<typename std::invoke_result_t<Body&, SqlTransaction&>::value_type> {
  using Result = typename std::invoke_result_t<Body&, SqlTransaction&>::value_type;
  static_assert(std::is_same_v<std::invoke_result_t<Body&, SqlTransaction&>, TransactionBody<Result>>,
                "a transaction body is a TransactionBody coroutine");
  requireOutsideTransactionBody();
  const auto self = shared_from_this();
  auto gate = co_await _gate.lock();
  SqlTransaction txn(*this);
  co_await submitExecute(sqlBeginStatement(mode), {});
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      co_await startBody(body, txn);
      co_await submitExecute(QStringLiteral("COMMIT"), {});
    } catch (...) {
      failure = std::current_exception();
    }
    co_await endTransaction(failure, std::move(gate), txn);
  } else {
    std::optional<Result> result;
    try {
      result.emplace(co_await startBody(body, txn));
      co_await submitExecute(QStringLiteral("COMMIT"), {});
    } catch (...) {
      failure = std::current_exception();
    }
    co_await endTransaction(failure, std::move(gate), txn);
    co_return std::move(*result);
  }
}

}  // namespace tk
