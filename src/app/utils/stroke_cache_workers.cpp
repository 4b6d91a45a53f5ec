#include "utils/stroke_cache_workers.h"

#include <QCoreApplication>
#include <QThread>

// The pool lives as long as the program, but its tasks end with the
// application: a write still running while the program's statics go would
// touch what is gone.
QThreadPool& StrokeCacheWorkers::pool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setThreadPriority(QThread::IdlePriority);
    qAddPostRoutine([] {
      StrokeCacheWorkers::pool().clear();
      StrokeCacheWorkers::pool().waitForDone();
    });
    return made;
  }();
  return *pool;
}
