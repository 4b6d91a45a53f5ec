#pragma once

#include "toolkit/async/shared_task.h"

#include <QCoroTask>

#include <optional>

namespace tk {

// Collapses overlapping calls into one run: while a run is in flight every
// caller joins it and gets its result; the first call after it ended starts
// the next run.
template <typename T>
class SingleFlight {
 public:
  // start is a callable giving a QCoro::Task<T>; it is called only when no
  // run is in flight and is kept until its task ends, so a coroutine lambda
  // may capture what it needs.
  template <typename Start>
  SharedTask<T> run(Start start) {
    if (!isRunning()) _flight.emplace(invokeKeepingAlive(std::move(start)));
    return *_flight;
  }

  bool isRunning() const { return _flight && !_flight->isFinished(); }

 private:
  template <typename Start>
  static QCoro::Task<T> invokeKeepingAlive(Start start) {
    co_return co_await start();
  }

  std::optional<SharedTask<T>> _flight;
};

}  // namespace tk
