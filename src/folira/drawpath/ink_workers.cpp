#include "folira/drawpath/ink_workers.h"

#include "toolkit/async/application_pool.h"

#include <QThread>

#include <algorithm>

// One core is left to the UI thread: with every core building geometry, a
// frame waits for the scheduler to give it one.
QThreadPool& InkWorkers::pool() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = tk::newApplicationPool();
    made.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    made.setThreadPriority(QThread::LowPriority);
    return made;
  }();
  return pool;
}

QThreadPool& InkWorkers::newIdlePool() {
  QThreadPool& made = tk::newIdleApplicationPool();
  made.setMaxThreadCount(pool().maxThreadCount());
  return made;
}
