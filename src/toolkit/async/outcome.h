#pragma once

#include <QCoroTask>

#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace tk {

// How an awaited operation ended: with its value (none for void) or with
// the exception it raised. Lets a coroutine await first and decide after,
// outside a catch block, where co_await is not allowed. One made by default
// holds neither yet (QCoro::waitFor needs to make one).
template <typename T>
class Outcome {
  struct Done {};
  using Stored = std::conditional_t<std::is_void_v<T>, Done, T>;

 public:
  Outcome() = default;
  static Outcome success(Stored value = {}) { return Outcome(std::move(value)); }
  static Outcome failure(std::exception_ptr error) { return Outcome(std::move(error)); }

  bool succeeded() const { return std::holds_alternative<Stored>(_state); }
  explicit operator bool() const { return succeeded(); }
  // Null unless it failed.
  std::exception_ptr error() const {
    const auto* error = std::get_if<std::exception_ptr>(&_state);
    return error ? *error : nullptr;
  }

  // Raises the exception again when it failed; std::logic_error when it
  // holds nothing yet.
  void rethrowIfFailed() const {
    if (const auto failure = error()) std::rethrow_exception(failure);
    if (!succeeded()) throw std::logic_error("tk::Outcome holds no outcome yet");
  }
  // The value; raises as rethrowIfFailed() does when there is none.
  const Stored& value() const& requires(!std::is_void_v<T>) {
    rethrowIfFailed();
    return std::get<Stored>(_state);
  }
  // Moves the value out; raises as rethrowIfFailed() does when there is none.
  Stored take() && requires(!std::is_void_v<T>) {
    rethrowIfFailed();
    return std::move(std::get<Stored>(_state));
  }

 private:
  explicit Outcome(Stored value) : _state(std::in_place_type<Stored>, std::move(value)) {}
  explicit Outcome(std::exception_ptr error) : _state(std::in_place_type<std::exception_ptr>, std::move(error)) {}

  std::variant<std::monostate, Stored, std::exception_ptr> _state;
};

namespace detail {

template <typename Awaitable>
struct Awaited {
  using type = std::decay_t<decltype(std::declval<QCoro::detail::awaiter_type_t<Awaitable>>().await_resume())>;
};

template <QCoro::Awaitable Awaitable>
struct Awaited<Awaitable> {
  using type = QCoro::detail::awaitable_return_type_t<Awaitable>;
};

}  // namespace detail

// The type of co_await on an Awaitable (a QCoro::Task, tk::SharedTask, QFuture, ...).
template <typename Awaitable>
using AwaitedType = typename detail::Awaited<Awaitable>::type;

// Awaits the awaitable and gives its outcome instead of raising, in place of
//   std::exception_ptr failure;
//   try { value = co_await x; } catch (...) { failure = std::current_exception(); }
template <typename Awaitable>
QCoro::Task<Outcome<AwaitedType<Awaitable>>> awaitOutcome(Awaitable awaitable) {
  using Result = Outcome<AwaitedType<Awaitable>>;
  try {
    if constexpr (std::is_void_v<AwaitedType<Awaitable>>) {
      co_await std::move(awaitable);
      co_return Result::success();
    } else {
      co_return Result::success(co_await std::move(awaitable));
    }
  } catch (...) {
    co_return Result::failure(std::current_exception());
  }
}

}  // namespace tk
