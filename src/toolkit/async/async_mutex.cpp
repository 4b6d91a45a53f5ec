#include "toolkit/async/async_mutex.h"

#include <QCoroFuture>

namespace tk {

AsyncMutex::Lock& AsyncMutex::Lock::operator=(Lock&& other) noexcept {
  if (this != &other) {
    unlock();
    _mutex = std::exchange(other._mutex, nullptr);
  }
  return *this;
}

void AsyncMutex::Lock::unlock() {
  if (auto* mutex = std::exchange(_mutex, nullptr)) mutex->release();
}

QCoro::Task<AsyncMutex::Lock> AsyncMutex::lock() {
  if (!_locked) {
    _locked = true;
    co_return Lock(this);
  }
  auto turn = std::make_shared<QPromise<void>>();
  turn->start();
  _waiters.push_back(turn);
  co_await turn->future();
  // Ownership was handed over by release(): the mutex stayed locked.
  co_return Lock(this);
}

AsyncMutex::Lock AsyncMutex::tryLock() {
  if (_locked) return Lock();
  _locked = true;
  return Lock(this);
}

void AsyncMutex::release() {
  if (_waiters.empty()) {
    _locked = false;
    return;
  }
  auto next = std::move(_waiters.front());
  _waiters.pop_front();
  next->finish();
}

}  // namespace tk
