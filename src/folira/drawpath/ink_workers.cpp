#include "folira/drawpath/ink_workers.h"

#include <QCoreApplication>

// The pool lives as long as the program, but its tasks end with the
// application: one still laying ink while the program's statics go would
// touch what is gone.
QThreadPool& InkWorkers::pool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    qAddPostRoutine([] {
      InkWorkers::pool().clear();
      InkWorkers::pool().waitForDone();
    });
    return made;
  }();
  return *pool;
}
