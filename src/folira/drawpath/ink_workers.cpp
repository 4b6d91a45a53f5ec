#include "folira/drawpath/ink_workers.h"

QThreadPool& InkWorkers::pool() {
  static QThreadPool* pool = new QThreadPool;
  return *pool;
}
