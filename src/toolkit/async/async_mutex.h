#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <deque>
#include <memory>

namespace tk {

// A lock for coroutines on one event loop: waiters are served first come,
// first served, and waiting never blocks the loop.
//
// The queue of waiters outlives the mutex while locks or waiters remain, so a
// lock released after its owner died hands over safely; the waiter that gets
// it must check its own owner (see LifeGuard).
class AsyncMutex {
  struct State;

 public:
  class Lock {
   public:
    Lock() = default;
    explicit Lock(std::shared_ptr<State> state) : _state(std::move(state)) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { unlock(); }

    void unlock();
    bool ownsLock() const { return _state != nullptr; }

   private:
    std::shared_ptr<State> _state;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Completes at once when the mutex is free, so callers that find it free
  // take it in call order without a turn of the loop.
  QCoro::Task<Lock> lock();
  // Takes the mutex only when it is free right now.
  Lock tryLock();
  bool isLocked() const { return _state->locked; }

 private:
  struct State {
    bool locked = false;
    std::deque<std::shared_ptr<QPromise<void>>> waiters;

    void release();
  };

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace tk
