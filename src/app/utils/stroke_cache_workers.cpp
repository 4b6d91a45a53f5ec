/*
 * Creates the pool on the first call and returns the same one afterwards.
 */
#include "utils/stroke_cache_workers.h"

#include "toolkit/async/application_pool.h"

QThreadPool& StrokeCacheWorkers::pool() {
  static QThreadPool& pool = tk::newIdleApplicationPool();
  return pool;
}
