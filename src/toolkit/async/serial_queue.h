#pragma once

#include "toolkit/async/async_mutex.h"
#include "toolkit/async/cancel_token.h"
#include "toolkit/async/life_guard.h"

#include <QCoroTask>

#include <type_traits>

namespace tk {

// Runs asynchronous jobs one at a time in the order they were handed in. A
// job that fails only fails its own caller; the next job runs as usual.
class SerialQueue {
 public:
  SerialQueue() = default;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // job is a callable giving a QCoro::Task<T>; it is called when the jobs
  // before it have ended and is kept until its task ends. The result is the
  // job's result or exception. A job still waiting when the queue is
  // destroyed does not run: its caller gets CancelledError.
  template <typename Job>
  std::invoke_result_t<Job&> run(Job job) {
    const auto queue = _life.witness();
    const auto turn = co_await _mutex.lock();
    if (!queue) throw CancelledError();
    co_return co_await job();
  }

  bool isBusy() const { return _mutex.isLocked(); }

 private:
  AsyncMutex _mutex;
  LifeGuard _life;
};

}  // namespace tk
