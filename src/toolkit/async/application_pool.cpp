#include "toolkit/async/application_pool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <mutex>
#include <vector>

namespace tk {

namespace {

std::mutex& poolsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<QThreadPool*>& pools() {
  static std::vector<QThreadPool*> all;
  return all;
}

// Every pool is told first, so that none waits for a task that another
// would still start.
void endPools() {
  std::vector<QThreadPool*> ending;
  {
    std::lock_guard lock(poolsMutex());
    ending = pools();
  }
  for (QThreadPool* pool : ending) pool->clear();
  for (QThreadPool* pool : ending) pool->waitForDone();
}

}  // namespace

// Each pool registers the routine again, so that it runs at the latest
// where the application's end would have run one of the pool's own;
// running it more than once changes nothing.
QThreadPool& newApplicationPool() {
  auto* pool = new QThreadPool;
  {
    std::lock_guard lock(poolsMutex());
    pools().push_back(pool);
  }
  qAddPostRoutine(&endPools);
  return *pool;
}

QThreadPool& newIdleApplicationPool() {
  QThreadPool::globalInstance()->setThreadPriority(QThread::NormalPriority);
  QThreadPool& pool = newApplicationPool();
  pool.setThreadPriority(QThread::IdlePriority);
  return pool;
}

}  // namespace tk
