#pragma once

// Runs a coroutine to completion on the current thread's event loop and
// returns its result or raises its exception.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tk::test {

namespace detail {

// QCoro::waitFor never returns when the awaited task raises, so the task is
// wrapped in one that always finishes and hands the exception over.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

template <>
struct Outcome<void> {
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

}  // namespace detail

template <typename T>
T run(QCoro::Task<T>&& task) {
  auto outcome = QCoro::waitFor(detail::settle(std::move(task)));
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

}  // namespace tk::test
