#pragma once

#include "toolkit/rx/signal.h"
#include "toolkit/rx/subscription.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tk {

// An observable value for the UI thread: widgets and workers subscribe to
// its changes instead of polling it. It holds state only; an event that
// leaves no value behind is a tk::Signal.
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
    _value = value;
    // Listeners get the local copy, since one of them may destroy this Rx's
    // owner. A listener that sets a newer value has notified everyone of it;
    // the listeners after it are not handed the older one.
    const auto generation = ++*_generation;
    _changed.notifyWhile([counter = _generation, generation] { return *counter == generation; }, value);
    return true;
  }

  // onChange receives each new value; the current one is not replayed.
  Subscription subscribe(std::function<void(const T&)> onChange) {
    return _changed.connect(std::move(onChange));
  }

 private:
  T _value{};
  Signal<T> _changed;
  // Shared with running notifications, which may outlive this Rx.
  std::shared_ptr<quint64> _generation = std::make_shared<quint64>(0);
};

}  // namespace tk
