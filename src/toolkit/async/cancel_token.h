#pragma once

#include "toolkit/rx/signal.h"
#include "toolkit/rx/subscription.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace tk {

// Ends an operation that was cancelled; not a failure, so detach() lets it
// pass without a report.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("cancelled") {}
};

// Copies share one state: the owner keeps one to cancel, the operation keeps
// another and checks it after each co_await.
class CancelToken {
 public:
  CancelToken() = default;

  // Cancels once; later calls do nothing.
  void cancel();
  bool isCancelled() const { return _state->cancelled; }
  void throwIfCancelled() const;

  // Calls onCancel when the token is cancelled, or at once when it already
  // is, so a late listener does not wait forever.
  Subscription onCancelled(std::function<void()> onCancel) const;

 private:
  struct State {
    bool cancelled = false;
    Signal<> cancelledSignal;
  };

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace tk
