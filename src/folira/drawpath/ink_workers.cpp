#include "folira/drawpath/ink_workers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Low enough that the scheduler hands a woken UI thread the core at once,
// high enough that the workers keep their share beside other programs.
constexpr int kWorkerNiceness = 5;

}  // namespace

// The pool lives as long as the program, but its tasks end with the
// application: one still laying ink while the program's statics go would
// touch what is gone. One core is left to the UI thread: with every core
// building geometry, a frame waits for the scheduler to give it one.
QThreadPool& InkWorkers::pool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    made->setThreadPriority(QThread::LowPriority);
    qAddPostRoutine([] {
      InkWorkers::pool().clear();
      InkWorkers::pool().waitForDone();
    });
    return made;
  }();
  return *pool;
}

// Linux keeps a niceness per thread, which QThread's priorities leave
// alone: there the thread lowers its own. A thread waiting for a task that
// has not started runs it itself; that thread is not the pool's, and it
// could never raise its niceness again, so it keeps it.
void InkWorkers::_giveWayToTheUiThread() {
#ifdef Q_OS_LINUX
  thread_local const bool lowered = [] {
    if (!pool().contains(QThread::currentThread())) return false;
    const int current = getpriority(PRIO_PROCESS, gettid());
    return setpriority(PRIO_PROCESS, gettid(), std::max(current, kWorkerNiceness)) == 0;
  }();
  (void)lowered;
#endif
}
