#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tk::test {

// Keeps every worker of the global pool busy until released, so that work
// sent to it waits: what happens before it finishes can be watched.
class HeldPoolWorkers {
 public:
  HeldPoolWorkers() {
    for (int worker = 0; worker < _count; ++worker)
      QThreadPool::globalInstance()->start([gate = _gate] { gate->acquire(); });
  }
  ~HeldPoolWorkers() { release(); }
  HeldPoolWorkers(const HeldPoolWorkers&) = delete;
  HeldPoolWorkers& operator=(const HeldPoolWorkers&) = delete;
  void release() { _gate->release(std::exchange(_count, 0)); }

 private:
  std::shared_ptr<QSemaphore> _gate = std::make_shared<QSemaphore>();
  int _count = QThreadPool::globalInstance()->maxThreadCount();
};

}  // namespace tk::test
