#include "folira/drawpath/ink_workers.h"

#include <QSemaphore>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <vector>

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
