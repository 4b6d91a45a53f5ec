#pragma once

#include "toolkit/rx/signal.h"
#include "toolkit/rx/subscription.h"

#include <functional>

namespace tk {

// An observable value for the UI thread: widgets and workers subscribe to
// its changes instead of polling it.
template <typename T>
class Rx {
 public:
  Rx() = default;
  explicit Rx(T initial) : _value(std::move(initial)) {}
  Rx(const Rx&) = delete;
  Rx& operator=(const Rx&) = delete;

  const T& value() const { return _value; }

  // Stores the value and notifies the subscribers, only when it differs from
  // the current one. Tells whether it changed.
  bool set(T value) {
    if (_value == value) return false;
    _value = std::move(value);
    _changed.notify(_value);
    return true;
  }

  // onChange receives each new value; the current one is not replayed.
  Subscription subscribe(std::function<void(const T&)> onChange) {
    return _changed.connect(std::move(onChange));
  }

 private:
  T _value{};
  Signal<T> _changed;
};

}  // namespace tk
