#pragma once

#include "toolkit/async/outcome.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <type_traits>

namespace tk {

// One result that many coroutines await, where a QCoro::Task may be awaited
// only once. Copies share the result. Awaiting after completion gives the
// value (a copy) without a wait; a failure is raised in every awaiter.
template <typename T>
class SharedTask {
 public:
  explicit SharedTask(QCoro::Task<T> task) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    _future = promise->future();
    settle(std::move(task), std::move(promise));
  }

  bool isFinished() const { return _future.isFinished(); }
  QFuture<T> future() const { return _future; }

  // QCoro's own awaiter of a QFuture; it holds a copy of the future, so the
  // SharedTask may go away while it waits.
  auto operator co_await() const { return QCoro::detail::awaiter_type_t<QFuture<T>>(_future); }

 private:
  static QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise) {
    auto outcome = co_await awaitOutcome(std::move(task));
    if (!outcome) {
      promise->setException(outcome.error());
    } else if constexpr (!std::is_void_v<T>) {
      promise->addResult(std::move(outcome).take());
    }
    promise->finish();
  }

  QFuture<T> _future;
};

}  // namespace tk
