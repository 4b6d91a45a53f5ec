#include "folira/drawpath/ink_workers.h"

#include <QtGlobal>

#include <gtest/gtest.h>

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
    QFuture<int> worker = InkWorkers::run(priority, [] { return niceness(); });
    EXPECT_GT(worker.result(), uiNiceness) << priority;
  }
  EXPECT_EQ(niceness(), uiNiceness);
}

}  // namespace
#endif
