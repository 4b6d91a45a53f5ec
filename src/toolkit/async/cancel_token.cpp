#include "toolkit/async/cancel_token.h"

namespace tk {

void CancelToken::cancel() {
  if (_state->cancelled) return;
  _state->cancelled = true;
  // A listener may drop the last other copy of the token meanwhile.
  const auto state = _state;
  state->cancelledSignal.notify();
}

void CancelToken::throwIfCancelled() const {
  if (isCancelled()) throw CancelledError();
}

Subscription CancelToken::onCancelled(std::function<void()> onCancel) const {
  if (isCancelled()) {
    onCancel();
    return Subscription();
  }
  return _state->cancelledSignal.connect(std::move(onCancel));
}

}  // namespace tk
