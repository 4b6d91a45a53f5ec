#include "folira/drawpath/ink_workers.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A task handed to an idle worker is where the pool's own queue may lose
// its priority: with every other worker held, the backing's tasks start
// in the order given and before the geometry given between them.
TEST(InkWorkers, BackingTasksGoFirstEvenWhenTheFirstWakesAnIdleWorker) {
  QThreadPool& pool = InkWorkers::pool();
  const int held = pool.maxThreadCount() - 1;
  QSemaphore started;
  QSemaphore gate;
  std::vector<QFuture<void>> holders;
  for (int i = 0; i < held; ++i) {
    holders.push_back(InkWorkers::run(InkWorkers::backingPriority, [&] {
      started.release();
      gate.acquire();
    }));
  }
  started.acquire(held);
  // Waited for by semaphores: waiting for a future that no worker has taken
  // yet would run its task here.
  QSemaphore done;
  InkWorkers::run(InkWorkers::geometryPriority, [&done] { done.release(); });
  done.acquire();
  while (pool.activeThreadCount() > held) QThread::yieldCurrentThread();

  QMutex mutex;
  std::vector<char> order;
  QSemaphore allGiven;
  const auto task = [&](char name) {
    return [&, name] {
      {
        const QMutexLocker lock(&mutex);
        order.push_back(name);
      }
      // The first holds its worker until the others wait in the queue.
      if (name == 'a') allGiven.acquire();
      done.release();
    };
  };
  InkWorkers::run(InkWorkers::backingPriority, task('a'));
  InkWorkers::run(InkWorkers::geometryPriority, task('g'));
  InkWorkers::run(InkWorkers::backingPriority, task('b'));
  allGiven.release();
  done.acquire(3);
  gate.release(held);
  for (QFuture<void>& future : holders) future.waitForFinished();
  EXPECT_EQ(order, (std::vector<char>{'a', 'b', 'g'}));
}

}  // namespace

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>

namespace {

int niceness() { return getpriority(PRIO_PROCESS, gettid()); }

// A frame shares one core with the workers only when they give way: each of
// them runs at a niceness above the UI thread's, whichever task it starts
// with, and the UI thread keeps its own.
TEST(InkWorkers, RunBelowTheUiThreadsPriority) {
  const int uiNiceness = niceness();
  if (uiNiceness > 0) GTEST_SKIP() << "the tests run below the usual priority already";
  for (const int priority : {InkWorkers::backingPriority, InkWorkers::geometryPriority}) {
    QSemaphore started;
    QFuture<int> worker = InkWorkers::run(priority, [&started] {
      started.release();
      return niceness();
    });
    started.acquire();  // on a worker, not run by the wait below
    EXPECT_GT(worker.result(), uiNiceness) << priority;
  }
  EXPECT_EQ(niceness(), uiNiceness);
}

// Waiting for a task that no worker has taken yet runs it on the waiting
// thread, which could never raise its niceness again.
TEST(InkWorkers, AThreadThatRunsATaskWhileWaitingKeepsItsPriority) {
  const int uiNiceness = niceness();
  QSemaphore release;
  std::vector<QFuture<void>> busy;
  for (int i = 0; i < InkWorkers::pool().maxThreadCount(); ++i)
    busy.push_back(InkWorkers::run(InkWorkers::backingPriority, [&release] { release.acquire(); }));
  QFuture<int> waitedFor = InkWorkers::run(InkWorkers::geometryPriority, [] { return niceness(); });
  EXPECT_EQ(waitedFor.result(), uiNiceness);
  EXPECT_EQ(niceness(), uiNiceness);
  release.release(static_cast<int>(busy.size()));
  for (QFuture<void>& future : busy) future.waitForFinished();
}

}  // namespace
#endif
