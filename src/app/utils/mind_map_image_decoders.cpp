#include "utils/mind_map_image_decoders.h"

#include "toolkit/async/application_pool.h"
#include "utils/mind_map_image_cache.h"

QThreadPool& MindMapImageDecoders::pool() {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& made = tk::newApplicationPool();
    made.setMaxThreadCount(MindMapImageCache::maxConcurrentJobs);
    return made;
  }();
  return pool;
}
