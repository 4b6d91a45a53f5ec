#include "utils/stroke_cache_workers.h"

#include "toolkit/async/application_pool.h"

#include <QThread>

QThreadPool& StrokeCacheWorkers::pool() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = tk::newApplicationPool();
    made.setThreadPriority(QThread::IdlePriority);
    return made;
  }();
  return pool;
}
