#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <optional>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tk {

class SqliteConnectionThread;
namespace detail {
template <typename T>
class JobAwaiter;
}

// The thread that owns one sqlite3 handle and runs jobs on it in order.
// Everything here except run() runs on that thread.
class SqliteConnectionThread {
 public:
  SqliteConnectionThread();
  ~SqliteConnectionThread();
  SqliteConnectionThread(const SqliteConnectionThread&) = delete;
  SqliteConnectionThread& operator=(const SqliteConnectionThread&) = delete;

  // Queues the job at once (before the caller's first suspension) and gives
  // its result on the caller's thread without copying it: large row lists
  // are moved, never copied.
  template <typename T>
  QCoro::Task<T> run(std::function<T(SqliteConnectionThread&)> job);

  // Connection operations, valid only inside a job.
  void open(const QString& path);
  void close();
  SqlRows query(const QString& sql, const SqlArgs& args);
  SqlResult execute(const QString& sql, const SqlArgs& args);
  std::vector<SqlResult> batch(const std::vector<SqlStatement>& statements, bool ownTransaction);

 private:
  void enqueue(std::function<void()> job);
  template <typename T>
  friend class detail::JobAwaiter;
  void post(std::function<void()> job) { enqueue(std::move(job)); }
  void run();
  sqlite3_stmt* prepare(const QString& sql);
  void bind(sqlite3_stmt* statement, const SqlArgs& args);
  void finalizeAll();
  [[noreturn]] void fail();

  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
  // Batches repeat one statement many times; this spares the lookup.
  QString _lastSql;
  sqlite3_stmt* _lastStatement = nullptr;

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::thread _thread;
};

namespace detail {

template <typename T>
struct JobOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};

template <>
struct JobOutcome<void> {
  std::exception_ptr error;
};

// Suspends the caller until the job ran; the worker resumes it through the
// caller's event loop (a queued call is far cheaper than a future watcher).
template <typename T>
class JobAwaiter {
 public:
  JobAwaiter(SqliteConnectionThread& thread, std::function<T(SqliteConnectionThread&)> job)
      : _thread(thread), _job(std::move(job)), _outcome(std::make_shared<JobOutcome<T>>()) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> caller) {
    QObject* loop = QAbstractEventDispatcher::instance();
    _thread.post([job = std::move(_job), outcome = _outcome, caller, loop, &thread = _thread] {
      try {
        if constexpr (std::is_void_v<T>) {
          job(thread);
        } else {
          outcome->value.emplace(job(thread));
        }
      } catch (...) {
        outcome->error = std::current_exception();
      }
      QMetaObject::invokeMethod(loop, [caller] { caller.resume(); }, Qt::QueuedConnection);
    });
  }

  T await_resume() {
    if (_outcome->error) std::rethrow_exception(_outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*_outcome->value);
  }

 private:
  SqliteConnectionThread& _thread;
  std::function<T(SqliteConnectionThread&)> _job;
  std::shared_ptr<JobOutcome<T>> _outcome;
};

}  // namespace detail

template <typename T>
QCoro::Task<T> SqliteConnectionThread::run(std::function<T(SqliteConnectionThread&)> job) {
  co_return co_await detail::JobAwaiter<T>(*this, std::move(job));
}

}  // namespace tk
