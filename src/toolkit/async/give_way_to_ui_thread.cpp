#include "toolkit/async/give_way_to_ui_thread.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Low enough that the scheduler hands a woken UI thread the core at once,
// high enough that the workers keep their share beside other programs.
constexpr int kWorkerNiceness = 5;

#ifdef Q_OS_LINUX
bool lowerThisThread() {
  const int current = getpriority(PRIO_PROCESS, gettid());
  return setpriority(PRIO_PROCESS, gettid(), std::max(current, kWorkerNiceness)) == 0;
}
#endif

}  // namespace

void tk::giveWayToTheUiThread(const QThreadPool& pool) {
#ifdef Q_OS_LINUX
  // A worker of one pool may first run another pool's task while it waits
  // for it: only a thread found in this pool lowers itself, and only once.
  thread_local bool lowered = false;
  if (lowered || !pool.contains(QThread::currentThread())) return;
  lowered = lowerThisThread();
#else
  (void)pool;
#endif
}

void tk::giveWayToTheUiThreadOnThisThread() {
#ifdef Q_OS_LINUX
  lowerThisThread();
#endif
}
