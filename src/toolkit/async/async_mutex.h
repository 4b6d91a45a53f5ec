#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <deque>
#include <memory>

namespace tk {

// A lock for coroutines on one event loop: waiters are served first come,
// first served, and waiting never blocks the loop.
class AsyncMutex {
 public:
  class Lock {
   public:
    Lock() = default;
    explicit Lock(AsyncMutex* mutex) : _mutex(mutex) {}
    Lock(Lock&& other) noexcept : _mutex(std::exchange(other._mutex, nullptr)) {}
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { unlock(); }

    void unlock();
    bool ownsLock() const { return _mutex != nullptr; }

   private:
    AsyncMutex* _mutex = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Completes at once when the mutex is free, so callers that find it free
  // take it in call order without a turn of the loop.
  QCoro::Task<Lock> lock();
  // Takes the mutex only when it is free right now.
  Lock tryLock();
  bool isLocked() const { return _locked; }

 private:
  void release();

  bool _locked = false;
  std::deque<std::shared_ptr<QPromise<void>>> _waiters;
};

}  // namespace tk
