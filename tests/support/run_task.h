#pragma once

// Runs a coroutine to completion on the test's event loop. An exception of
// the coroutine is raised here (QCoro::waitFor alone would wait forever).
#include <QCoroTask>

#include <exception>
#include <optional>

namespace tk::test {

namespace detail {

template <typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr* failure) {
  try {
    T value = co_await task;
    co_return std::optional<T>(std::move(value));
  } catch (...) {
    *failure = std::current_exception();
  }
  co_return std::nullopt;
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* failure) {
  try {
    co_await task;
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace detail

template <typename T>
T run(QCoro::Task<T>&& task) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor(detail::captureVoid(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace tk::test
