#pragma once

#include "toolkit/sqlite/sql_types.h"

#include <QFuture>
#include <QPromise>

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

// The thread that owns one sqlite3 handle and runs jobs on it in order.
// Everything here except submit() runs on that thread.
class SqliteConnectionThread {
 public:
  SqliteConnectionThread();
  ~SqliteConnectionThread();
  SqliteConnectionThread(const SqliteConnectionThread&) = delete;
  SqliteConnectionThread& operator=(const SqliteConnectionThread&) = delete;

  template <typename T>
  QFuture<T> submit(std::function<T(SqliteConnectionThread&)> job);

  // Connection operations, valid only inside a job.
  void open(const QString& path);
  void close();
  SqlRows query(const QString& sql, const SqlArgs& args);
  SqlResult execute(const QString& sql, const SqlArgs& args);
  std::vector<SqlResult> batch(const std::vector<SqlStatement>& statements, bool ownTransaction);

 private:
  void enqueue(std::function<void()> job);
  void run();
  sqlite3_stmt* prepare(const QString& sql);
  void bind(sqlite3_stmt* statement, const SqlArgs& args);
  void finalizeAll();
  [[noreturn]] void fail();

  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::thread _thread;
};

template <typename T>
QFuture<T> SqliteConnectionThread::submit(std::function<T(SqliteConnectionThread&)> job) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  enqueue([this, promise, job = std::move(job)] {
    try {
      if constexpr (std::is_void_v<T>) {
        job(*this);
      } else {
        promise->addResult(job(*this));
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace tk
