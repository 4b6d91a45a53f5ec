#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

#include "toolkit/async/outcome.h"
#include "toolkit/async/take_result.h"

namespace tk {

// Runs blocking work on a pool thread and resumes on the loop with its
// result, raising there what the work raised (QtConcurrent itself keeps
// only QException and loses every other error). The work must touch plain
// data only.
template <typename Work, typename Result = std::invoke_result_t<Work&>>
QCoro::Task<Result> offLoop(Work work) {
  // Taken, not copied: a large result would be copied on the loop.
  auto outcome = co_await takeResult(QtConcurrent::run([work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        return Outcome<Result>::success();
      } else {
        return Outcome<Result>::success(work());
      }
    } catch (...) {
      return Outcome<Result>::failure(std::current_exception());
    }
  }));
  if constexpr (std::is_void_v<Result>) {
    outcome.rethrowIfFailed();
  } else {
    co_return std::move(outcome).take();
  }
}

}  // namespace tk
