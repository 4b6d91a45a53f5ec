#pragma once

#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tk {

// Calls fn with every change of rx.
template <typename T, typename Fn>
Subscription ever(Rx<T>& rx, Fn fn) {
  return rx.subscribe(std::move(fn));
}

namespace detail {
// A single-shot timer that calls onTimeout; released with deleteLater, so the
// callback may drop the last reference to its own timer.
std::shared_ptr<QTimer> makeDebounceTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout);
}  // namespace detail

// Calls fn with the latest value once rx has stopped changing for delay.
// A change still waiting when the Subscription ends is dropped.
template <typename T, typename Fn>
Subscription debounce(Rx<T>& rx, Fn fn, std::chrono::milliseconds delay) {
  // The latest value travels with the timer, so a timer that fires after rx
  // is gone never reads it.
  auto latest = std::make_shared<std::optional<T>>();
  auto timer = detail::makeDebounceTimer(delay, [latest, fn = std::move(fn)] { fn(**latest); });
  auto changes = std::make_shared<Subscription>(
      rx.subscribe([latest, weakTimer = std::weak_ptr<QTimer>(timer)](const T& value) {
        *latest = value;
        if (auto timer = weakTimer.lock()) timer->start();
      }));
  // The timer lives as long as the subscription: ending it drops a pending call.
  return Subscription([changes, timer] { changes->disconnect(); });
}

}  // namespace tk
