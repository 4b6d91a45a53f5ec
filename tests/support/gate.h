#pragma once

// A point that coroutines under test wait at until the test opens it; they
// resume on a later turn of the event loop, as after real asynchronous work.
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

namespace tk::test {

class Gate {
 public:
  Gate() { _promise.start(); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  void open() { _promise.finish(); }

  QCoro::Task<> passed() const { return waitFor(_promise.future()); }

 private:
  static QCoro::Task<> waitFor(QFuture<void> opened) { co_await opened; }

  QPromise<void> _promise;
};

}  // namespace tk::test
