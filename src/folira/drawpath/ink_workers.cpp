#include "folira/drawpath/ink_workers.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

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
