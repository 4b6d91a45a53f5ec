#include "folira/drawpath/release_on_ink_worker.h"

#include "folira/drawpath/ink_workers.h"

namespace {

// Below this the allocator keeps the pixels in its heap: freeing them costs
// nothing worth a worker.
constexpr qsizetype kReleasedOnWorker = 4 * 1024 * 1024;

}  // namespace

void releaseOnInkWorker(QImage image) {
  if (image.sizeInBytes() < kReleasedOnWorker || !image.isDetached()) return;
  InkWorkers::run(InkWorkers::backingPriority, [image = std::move(image)]() mutable { image = QImage(); });
}
