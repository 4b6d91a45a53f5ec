/*
 * Lets coroutines run SQL on one connection through its job thread. A call on the database takes
 * the gate just long enough to queue its job, while a transaction keeps the gate until
 * endTransaction, so outside statements cannot slip in between its own. Statements of a
 * SqlTransaction therefore skip the gate and queue directly. They resume through bodyResumer,
 * which marks the body as running, so that a database call made from there is refused instead of
 * waiting for a gate that its own transaction holds. After closeAsync, submit throws.
 */
#include "toolkit/sqlite/sqlite_worker.h"

#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_connection.h"

#include <sqlite3.h>

namespace tk {

QString sqlBeginStatement(SqlTransactionMode mode) {
  switch (mode) {
    case SqlTransactionMode::deferred:
      return QStringLiteral("BEGIN DEFERRED");
    case SqlTransactionMode::exclusive:
      return QStringLiteral("BEGIN EXCLUSIVE");
    case SqlTransactionMode::immediate:
      // Leaves the switch for the return below, which also serves a value outside the enumerators.
      break;
  }
  return QStringLiteral("BEGIN IMMEDIATE");
}

SqliteWorker::SqliteWorker(QString path, std::unique_ptr<SqliteConnection> connection,
                           std::unique_ptr<JobThread> thread)
    : _path(std::move(path)), _connection(std::move(connection)), _thread(std::move(thread)) {}

SqliteWorker::~SqliteWorker() = default;

QCoro::Task<std::shared_ptr<SqliteWorker>> SqliteWorker::openAsync(QString path) {
  auto connection = std::make_unique<SqliteConnection>();
  auto thread = std::make_unique<JobThread>();
  // The job refers to the connection object, which this suspended coroutine's frame owns until the
  // open is done. A worker is made only around a connection that opened.
  co_await thread->run([path, &connection = *connection] { connection.open(path); });
  co_return std::shared_ptr<SqliteWorker>(new SqliteWorker(std::move(path), std::move(connection), std::move(thread)));
}

template <typename Job>
auto SqliteWorker::submit(Job job, JobThread::Resumer resumer) {
  // closeAsync resets _thread, so a statement that comes later, or that waited at the gate during
  // the close, ends here.
  if (!_thread) throw SqliteError(SQLITE_MISUSE, "database is closed");
  return _thread->run([job = std::move(job), &connection = *_connection] { return job(connection); },
                      std::move(resumer));
}

QCoro::Task<SqlRows> SqliteWorker::submitQuery(QString sql, SqlArgs args, JobThread::Resumer resumer) {
  // Observed before the capture below moves the text away.
  observe(sql);
  return submit([sql = std::move(sql), args = std::move(args)](SqliteConnection& c) { return c.query(sql, args); },
                std::move(resumer));
}

QCoro::Task<SqlResult> SqliteWorker::submitExecute(QString sql, SqlArgs args, JobThread::Resumer resumer) {
  observe(sql);
  return submit([sql = std::move(sql), args = std::move(args)](SqliteConnection& c) { return c.execute(sql, args); },
                std::move(resumer));
}

QCoro::Task<std::vector<SqlResult>> SqliteWorker::submitBatch(std::vector<SqlStatement> statements,
                                                              bool ownTransaction, JobThread::Resumer resumer) {
  // The batch runs as one job, yet its statements are observed one by one.
  for (const auto& statement : statements) observe(statement.sql);
  return submit([statements = std::move(statements),
                 ownTransaction](SqliteConnection& c) { return c.batch(statements, ownTransaction); },
                std::move(resumer));
}

void SqliteWorker::requireOutsideTransactionBody() const {
  if (_bodies.isRunning()) {
    throw SqliteError(SQLITE_MISUSE,
                      "a statement on the database from inside one of its transactions would wait for that "
                      "transaction forever: issue it on the transaction");
  }
}

// The mark covers only the stretch that resume() runs: it returns when the body suspends again or
// ends. Other coroutines may thus call the database while the body waits for a result.
JobThread::Resumer SqliteWorker::bodyResumer() {
  return [this](std::coroutine_handle<> caller) {
    TransactionBodyMark::Scope running(_bodies);
    caller.resume();
  };
}

// The submit coroutines queue before their first suspension: once queued,
// order is the queue's, and a transaction that takes the gate next waits
// behind the work.
QCoro::Task<qint64> SqliteWorker::submitInsertSelected(QString selectSql, std::vector<SqlArgs> selections,
                                                       QString insertSql, JobThread::Resumer resumer) {
  observe(selectSql);
  observe(insertSql);
  return submit([selectSql = std::move(selectSql), selections = std::move(selections),
                 insertSql = std::move(insertSql)](SqliteConnection& c) {
    return c.insertSelected(selectSql, selections, insertSql);
  },
                std::move(resumer));
}

template <typename T>
QCoro::Task<T> SqliteWorker::throughGate(std::function<QCoro::Task<T>()> queue) {
  // Must come before the first suspension: a QCoro task starts at once, so the check still runs
  // inside the caller's marked stretch.
  requireOutsideTransactionBody();
  // The queue function captures a bare this, so the worker is kept alive while the call waits for
  // the gate or its result.
  const auto self = shared_from_this();
  auto gate = co_await _gate.lock();
  auto queued = queue();
  // Opened once the job is queued, not once it is done: two queries issued in a row both stand in
  // the queue, and a transaction that locks next has its BEGIN run behind them.
  gate.unlock();
  co_return co_await std::move(queued);
}

QCoro::Task<SqlRows> SqliteWorker::query(QString sql, SqlArgs args) {
  return throughGate<SqlRows>([this, sql = std::move(sql), args = std::move(args)]() mutable {
    return submitQuery(std::move(sql), std::move(args));
  });
}

QCoro::Task<void> SqliteWorker::each(QString sql, SqlArgs args, std::function<void(const SqlRow&)> visit) {
  return throughGate<void>([this, sql = std::move(sql), args = std::move(args), visit = std::move(visit)]() mutable {
    observe(sql);
    // visit is called on the job thread, within the job, so it must not touch the caller's state
    // unsynchronised.
    return submit([sql = std::move(sql), args = std::move(args),
                   visit = std::move(visit)](SqliteConnection& c) { c.each(sql, args, visit); },
                  {});
  });
}

QCoro::Task<SqlResult> SqliteWorker::execute(QString sql, SqlArgs args) {
  return throughGate<SqlResult>(
      [this, sql = std::move(sql), args = std::move(args)]() mutable {
        return submitExecute(std::move(sql), std::move(args));
      });
}

QCoro::Task<std::vector<SqlResult>> SqliteWorker::batch(std::vector<SqlStatement> statements) {
  return throughGate<std::vector<SqlResult>>(
      [this, statements = std::move(statements)]() mutable { return submitBatch(std::move(statements), true); });
}

QCoro::Task<void> SqliteWorker::atomically(std::function<QCoro::Task<void>(SqlExecutor&)> body) {
  // Capturing body by reference holds because this coroutine keeps it until the transaction has
  // ended.
  co_await transaction([&body](SqlTransaction& txn) -> TransactionBody<void> { co_await body(txn); });
}

// Issues no COMMIT itself: a null failure means that the commit has already succeeded. On a
// failure the gate stays locked through the rollback, so no outside statement lands in the
// transaction being undone.
QCoro::Task<void> SqliteWorker::endTransaction(std::exception_ptr failure, AsyncMutex::Lock gate,
                                               SqlTransaction& txn) {
  if (failure) {
    // A failed COMMIT can leave the transaction open; roll back in any case.
    try {
      // The rollback fails when SQLite has already ended the transaction; that error is dropped so
      // the caller gets the original one.
      co_await submitExecute(QStringLiteral("ROLLBACK"), {});
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  // Released before the actions, so that one which issues a database statement does not find this
  // transaction still holding the gate.
  gate.unlock();
  txn.runCommitActions();
}

QCoro::Task<void> SqliteWorker::closeAsync() {
  requireOutsideTransactionBody();
  const auto self = shared_from_this();
  if (!_thread) co_return;
  auto gate = co_await _gate.lock();
  // A close that was issued first may have ended the connection meanwhile.
  if (!_thread) co_return;
  // Runs behind the jobs already queued. The thread is dropped only afterwards, since it has to
  // run this job.
  co_await _thread->run([&connection = *_connection] { connection.close(); });
  _thread.reset();
}

QString SqliteWorker::libraryVersion() { return QString::fromLatin1(sqlite3_libversion()); }

int SqliteWorker::libraryVersionNumber() { return sqlite3_libversion_number(); }

QCoro::Task<SqlRows> SqlTransaction::query(QString sql, SqlArgs args) {
  co_return co_await _worker.submitQuery(std::move(sql), std::move(args), _worker.bodyResumer());
}

QCoro::Task<SqlResult> SqlTransaction::execute(QString sql, SqlArgs args) {
  co_return co_await _worker.submitExecute(std::move(sql), std::move(args), _worker.bodyResumer());
}

QCoro::Task<std::vector<SqlResult>> SqlTransaction::batch(std::vector<SqlStatement> statements) {
  // Passes false because SQLite refuses a BEGIN inside an open transaction.
  co_return co_await _worker.submitBatch(std::move(statements), false, _worker.bodyResumer());
}

QCoro::Task<qint64> SqlTransaction::insertSelected(QString selectSql, std::vector<SqlArgs> selections,
                                                   QString insertSql) {
  // The connection's insertSelected opens no transaction, so rows inserted before a failure are
  // undone by this one's rollback.
  co_return co_await _worker.submitInsertSelected(std::move(selectSql), std::move(selections), std::move(insertSql),
                                                  _worker.bodyResumer());
}

QCoro::Task<void> SqlTransaction::atomically(std::function<QCoro::Task<void>(SqlExecutor&)> body) {
  // Sets no savepoint: what body wrote before throwing is undone only with the whole transaction.
  co_await body(*this);
}

void SqlTransaction::runCommitActions() {
  // Moved out first, so an action that changes _afterCommit does not disturb the loop.
  auto actions = std::move(_afterCommit);
  for (auto& action : actions) {
    try {
      action();
    } catch (...) {
      // Reported rather than thrown: the commit stands, and the remaining actions still run.
      ErrorRouter::report(std::current_exception(), QStringLiteral("an action after a commit"));
    }
  }
}

}  // namespace tk
