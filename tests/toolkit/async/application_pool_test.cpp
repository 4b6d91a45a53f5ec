#include "toolkit/async/application_pool.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

namespace {

// Qt's raster engine hands a frame's large fills to the global pool and
// waits for them: a global thread started from an idle worker must not run
// at the idle policy.
TEST(ApplicationPool, GlobalThreadsStartedFromAnIdleWorkerRunAtTheNormalPolicy) {
  QThreadPool& idle = tk::newIdleApplicationPool();
  QThreadPool* global = QThreadPool::globalInstance();
  // Once done, the pool lets its threads go: the next task starts one.
  global->waitForDone();

  std::atomic<int> workerPolicy = -1;
  std::atomic<int> globalPolicy = -1;
  idle.start([&] {
    workerPolicy = sched_getscheduler(0);
    global->start([&] { globalPolicy = sched_getscheduler(0); });
  });
  idle.waitForDone();
  global->waitForDone();

  EXPECT_EQ(workerPolicy, SCHED_IDLE);
  EXPECT_EQ(globalPolicy, SCHED_OTHER);
}

}  // namespace
