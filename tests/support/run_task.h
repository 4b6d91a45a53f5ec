#pragma once

// Runs a coroutine to completion on the test's event loop. Its exception is
// raised here (QCoro::waitFor alone would wait forever for a task that
// throws).
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tk::test {

namespace detail {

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
      co_await task;
    } else {
      outcome.value.emplace(co_await task);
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
