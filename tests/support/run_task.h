#pragma once

// Runs a coroutine to completion on the test's event loop.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tk::test {

namespace detail {

template <typename T>
using Captured = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// QCoro::waitFor never returns when the task raises, so the exception is
// caught here and raised again once the loop has stopped.
template <typename T>
QCoro::Task<Captured<T>> capture(QCoro::Task<T> task, std::exception_ptr& failure) {
  Captured<T> result{};
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      result = true;
    } else {
      result.emplace(co_await task);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_return result;
}

}  // namespace detail

template <typename T>
T run(QCoro::Task<T>&& task) {
  std::exception_ptr failure;
  auto result = QCoro::waitFor(detail::capture(std::move(task), failure));
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace tk::test
