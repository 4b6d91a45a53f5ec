#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tk::test {

// Keeps every worker of a pool (the global one unless told) busy until
// released, so that work sent to it waits: what happens before it finishes
// can be watched. It returns once every worker is held, since work of a
// higher priority sent meanwhile would otherwise start before a holder.
class HeldPoolWorkers {
 public:
  explicit HeldPoolWorkers(QThreadPool& pool = *QThreadPool::globalInstance()) : _count(pool.maxThreadCount()) {
    const auto started = std::make_shared<QSemaphore>();
    for (int worker = 0; worker < _count; ++worker) {
      pool.start([gate = _gate, started] {
        started->release();
        gate->acquire();
      });
    }
    started->acquire(_count);
  }
  ~HeldPoolWorkers() { release(); }
  HeldPoolWorkers(const HeldPoolWorkers&) = delete;
  HeldPoolWorkers& operator=(const HeldPoolWorkers&) = delete;
  void release() { _gate->release(std::exchange(_count, 0)); }

 private:
  std::shared_ptr<QSemaphore> _gate = std::make_shared<QSemaphore>();
  int _count;
};

}  // namespace tk::test
