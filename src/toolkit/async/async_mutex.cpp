#include "toolkit/async/async_mutex.h"

#include <QCoroFuture>

namespace tk {

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    unlock();
    _state = std::move(other._state);
  }
  return *this;
}

void AsyncMutex::Lock::unlock() {
  if (auto state = std::move(_state)) state->release();
}

QCoro::Task<AsyncMutex::Lock> AsyncMutex::lock() {
  // Only the shared state is used after the wait: the mutex may be gone.
  auto state = _state;
  if (!state->locked) {
    state->locked = true;
    co_return Lock(std::move(state));
  }
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  state->waiters.push_back(turn);
  co_await turn->future();
  // Ownership was handed over by release(): the mutex stayed locked.
  co_return Lock(std::move(state));
}

AsyncMutex::Lock AsyncMutex::tryLock() {
  if (_state->locked) return Lock();
  _state->locked = true;
  return Lock(_state);
}

void AsyncMutex::State::release() {
  if (waiters.empty()) {
    locked = false;
    return;
  }
  auto next = std::move(waiters.front());
  waiters.pop_front();
  next->finish();
}

}  // namespace tk
