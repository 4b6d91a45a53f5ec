/*
 * Makes one pool on first use, with its thread limit set before any caller gets it, and returns
 * that same pool from then on.
 */
#include "utils/disk_workers.h"

#include "toolkit/async/application_pool.h"

namespace {

constexpr int kRequestsInFlight = 8;

}  // namespace

QThreadPool& DiskWorkers::pool() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = tk::newApplicationPool();
    made.setMaxThreadCount(kRequestsInFlight);
    return made;
  }();
  return pool;
}
