/*
 * Checks that a coroutine mutex passes from its holder to the waiters in call order, and that
 * moving a lock leaves a single owner. The helper coroutine takes the lock, notes its id and
 * releases the lock when its frame ends, so the recorded ids show the order of service.
 */
#include "toolkit/async/async_mutex.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QCoro::Task<> takeInTurn(tk::AsyncMutex& mutex, std::vector<int>& order, int id) {
  const auto lock = co_await mutex.lock();
  order.push_back(id);
}

TEST(AsyncMutex, FreeMutexIsTakenWithoutALoopTurn) {
  tk::AsyncMutex mutex;
  auto locking = mutex.lock();
  ASSERT_TRUE(locking.isReady());
  auto lock = tk::test::run(std::move(locking));
  EXPECT_TRUE(lock.ownsLock());
  EXPECT_TRUE(mutex.isLocked());
  lock.unlock();
  EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, TryLockTakesOnlyAFreeMutexAndMovedLocksKeepOneOwner) {
  tk::AsyncMutex mutex;
  auto first = mutex.tryLock();
  ASSERT_TRUE(first.ownsLock());
  EXPECT_FALSE(mutex.tryLock().ownsLock());

  auto moved = std::move(first);
  EXPECT_FALSE(first.ownsLock());
  // Unlocking a moved-from lock must do nothing, or it would free the mutex under its new owner.
  first.unlock();
  EXPECT_TRUE(mutex.isLocked());

  moved = tk::AsyncMutex::Lock();
  EXPECT_FALSE(mutex.isLocked());
  EXPECT_TRUE(mutex.tryLock().ownsLock());
}

TEST(AsyncMutex, WaitersAreServedInCallOrderAndLatecomersQueueBehind) {
  tk::AsyncMutex mutex;
  std::vector<int> order;
  auto held = mutex.tryLock();
  // QCoro tasks start at the call, so each of these is already queued when it returns.
  auto first = takeInTurn(mutex, order, 1);
  auto second = takeInTurn(mutex, order, 2);
  auto third = takeInTurn(mutex, order, 3);
  EXPECT_TRUE(order.empty());

  held.unlock();
  // The mutex passed to the first waiter; it is not free for a latecomer.
  EXPECT_FALSE(mutex.tryLock().ownsLock());
  auto late = takeInTurn(mutex, order, 4);

  // Waiting for the last one is enough, as its turn comes after 1, 2 and 3.
  tk::test::run(std::move(late));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, LockReleasedAfterTheMutexIsGoneStillServesTheNextWaiter) {
  auto mutex = std::make_unique<tk::AsyncMutex>();
  auto held = mutex->tryLock();
  auto waiting = mutex->lock();
  mutex.reset();

  held.unlock();
  EXPECT_TRUE(tk::test::run(std::move(waiting)).ownsLock());
}

}  // namespace
