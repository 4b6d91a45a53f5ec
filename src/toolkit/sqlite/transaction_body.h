#pragma once

#include "toolkit/sqlite/transaction_body_mark.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tk {

template <typename T>
class TransactionBody;

namespace detail {

// The awaiter that co_await takes from a value: its operator co_await, or
// QCoro's awaiter of a Qt type, or the value itself.
template <typename A>
decltype(auto) awaiterOf(A&& awaitable) {
  if constexpr (requires { std::forward<A>(awaitable).operator co_await(); }) {
    return std::forward<A>(awaitable).operator co_await();
  } else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); }) {
    return operator co_await(std::forward<A>(awaitable));
  } else if constexpr (requires { typename QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>; }) {
    return QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>{awaitable};
  } else {
    return std::forward<A>(awaitable);
  }
}

// Ends the body's stretch while it waits and starts a new one when it goes
// on, whoever resumes it.
template <typename Awaiter>
class StretchAwaiter {
 public:
  StretchAwaiter(Awaiter&& awaiter, TransactionBodyMark::Stretch& stretch)
      : _awaiter(std::forward<Awaiter>(awaiter)), _stretch(stretch) {}

  bool await_ready() { return _awaiter.await_ready(); }

  template <typename Promise>
  auto await_suspend(std::coroutine_handle<Promise> caller) {
    using Suspended = decltype(_awaiter.await_suspend(caller));
    _waiting = true;
    _stretch.leave();
    if constexpr (std::is_same_v<Suspended, bool>) {
      const bool suspended = _awaiter.await_suspend(caller);
      if (!suspended) {
        _waiting = false;
        _stretch.enter();
      }
      return suspended;
    } else {
      // The caller may already run again, or be gone: nothing of this
      // awaiter is touched after the hand-over.
      return _awaiter.await_suspend(caller);
    }
  }

  decltype(auto) await_resume() {
    if (_waiting) _stretch.enter();
    return _awaiter.await_resume();
  }

 private:
  Awaiter _awaiter;
  TransactionBodyMark::Stretch& _stretch;
  bool _waiting = false;
};

template <typename Awaiter>
StretchAwaiter(Awaiter&&, TransactionBodyMark::Stretch&) -> StretchAwaiter<Awaiter>;

class TransactionBodyPromiseBase {
 public:
  auto initial_suspend() noexcept {
    struct Start {
      TransactionBodyMark::Stretch& stretch;
      bool await_ready() const noexcept { return true; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept { stretch.enter(); }
    };
    return Start{_stretch};
  }
  auto final_suspend() noexcept {
    struct Finish {
      TransactionBodyPromiseBase& promise;
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept {
        promise._stretch.leave();
        return promise._continuation ? promise._continuation : std::noop_coroutine();
      }
      void await_resume() const noexcept {}
    };
    return Finish{*this};
  }
  void unhandled_exception() { _failure = std::current_exception(); }

  template <typename A>
  auto await_transform(A&& awaitable) {
    return StretchAwaiter(awaiterOf(std::forward<A>(awaitable)), _stretch);
  }

  void setContinuation(std::coroutine_handle<> continuation) { _continuation = continuation; }
  void rethrowFailure() const {
    if (_failure) std::rethrow_exception(_failure);
  }

 private:
  // A body started by another body belongs to the same transaction.
  TransactionBodyMark::Stretch _stretch{TransactionBodyMark::innermost()};
  std::coroutine_handle<> _continuation;
  std::exception_ptr _failure;
};

template <typename T>
class TransactionBodyPromise : public TransactionBodyPromiseBase {
 public:
  TransactionBody<T> get_return_object();
  template <typename V>
  void return_value(V&& value) {
    _value.emplace(std::forward<V>(value));
  }
  T take() {
    rethrowFailure();
    return std::move(*_value);
  }

 private:
  std::optional<T> _value;
};

template <>
class TransactionBodyPromise<void> : public TransactionBodyPromiseBase {
 public:
  TransactionBody<void> get_return_object();
  void return_void() {}
  void take() const { rethrowFailure(); }
};

}  // namespace detail

// The coroutine type of a transaction body (and of the helpers a body
// awaits that wait for anything besides the transaction's statements). It
// keeps track of when the body's code runs, across every await, so that the
// database recognises a statement the body issues on the database instead
// of its transaction. It starts at once and is awaited once.
template <typename T>
class [[nodiscard]] TransactionBody {
 public:
  using promise_type = detail::TransactionBodyPromise<T>;
  using value_type = T;

  explicit TransactionBody(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
  TransactionBody(TransactionBody&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  TransactionBody& operator=(TransactionBody&&) = delete;
  TransactionBody(const TransactionBody&) = delete;
  ~TransactionBody() {
    if (_handle) _handle.destroy();
  }

  auto operator co_await() const noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> handle;
      bool await_ready() const noexcept { return handle.done(); }
      void await_suspend(std::coroutine_handle<> caller) const noexcept { handle.promise().setContinuation(caller); }
      T await_resume() const { return handle.promise().take(); }
    };
    return Awaiter{_handle};
  }

 private:
  std::coroutine_handle<promise_type> _handle;
};

namespace detail {

template <typename T>
TransactionBody<T> TransactionBodyPromise<T>::get_return_object() {
  return TransactionBody<T>(std::coroutine_handle<TransactionBodyPromise<T>>::from_promise(*this));
}

inline TransactionBody<void> TransactionBodyPromise<void>::get_return_object() {
  return TransactionBody<void>(std::coroutine_handle<TransactionBodyPromise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace tk
