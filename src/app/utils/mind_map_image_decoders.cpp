#include "utils/mind_map_image_decoders.h"

#include "utils/mind_map_image_cache.h"

#include <QCoreApplication>

// The pool lives as long as the program, but its decodes end with the
// application: one still reading while the program's statics go would touch
// what is gone.
QThreadPool& MindMapImageDecoders::pool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(MindMapImageCache::maxConcurrentJobs);
    qAddPostRoutine([] {
      MindMapImageDecoders::pool().clear();
      MindMapImageDecoders::pool().waitForDone();
    });
    return made;
  }();
  return *pool;
}
