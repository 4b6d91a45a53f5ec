#include "folira/drawpath/segment_geometry_loader.h"

#include "folira/drawpath/ink_workers.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

// Small enough that the first strokes show soon, large enough that a batch
// outweighs its hand-over.
constexpr std::size_t kSegmentBatch = 24;

// At the program's priority the outlines of an erase's hundreds of pieces
// would take the core from the eraser's moves, the database thread storing
// the erase and the frames.
QThreadPool& segmentWorkers() {
  static QThreadPool& pool = InkWorkers::newIdlePool();
  return pool;
}

// More batches than workers, so that a worker that finishes one takes the
// next at once instead of waiting for the UI thread between two frames.
int segmentBatchesInFlight() { return 3 * std::max(1, segmentWorkers().maxThreadCount()); }

}  // namespace

SegmentGeometryLoader& SegmentGeometryLoader::instance() {
  static SegmentGeometryLoader loader;
  return loader;
}

void SegmentGeometryLoader::request(const DrawPathInfo& stroke) {
  request(stroke, StrokeGeometryGenerator::finishedKey(stroke));
}

void SegmentGeometryLoader::request(const DrawPathInfo& stroke, QString key) {
  if (stroke.isLive() || stroke.points()->empty()) return;
  if (!_queued.insert(std::move(key)).second) return;
  _waiting.push_back(stroke);
  _scheduleSubmit();
}

bool SegmentGeometryLoader::deliveredBefore(const DrawPathInfo& stroke) const {
  return deliveredBefore(StrokeGeometryGenerator::finishedKey(stroke));
}

// Once per turn of the event loop: the strokes a frame asks for go out
// together.
void SegmentGeometryLoader::_scheduleSubmit() {
  if (_submitPending) return;
  _submitPending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    _submitPending = false;
    _submit();
  });
}

void SegmentGeometryLoader::_submit() {
  while (_running < segmentBatchesInFlight() && !_waiting.empty()) {
    const std::size_t count = std::min(kSegmentBatch, _waiting.size());
    // The batch keeps the point lists alive on the UI thread: the worker
    // only reads their points, and no list dies there.
    auto strokes = std::make_shared<const std::vector<DrawPathInfo>>(_waiting.begin(),
                                                                     _waiting.begin() + std::ptrdiff_t(count));
    _waiting.erase(_waiting.begin(), _waiting.begin() + std::ptrdiff_t(count));
    auto job = QtConcurrent::run(&segmentWorkers(), [batch = strokes.get()] {
      std::vector<StrokeGeometryGenerator::FinishedPtr> built;
      built.reserve(batch->size());
      for (const DrawPathInfo& stroke : *batch) {
        built.push_back(StrokeGeometryGenerator::buildFinishedGeometry(stroke.points()->points(), stroke.offset(),
                                                                       stroke.width(), stroke.color().rgba()));
      }
      return built;
    });
    ++_running;
    // The loader lives as long as the program: nothing to re-check after
    // the wait.
    [](SegmentGeometryLoader* loader, std::shared_ptr<const std::vector<DrawPathInfo>> strokes,
       QFuture<std::vector<StrokeGeometryGenerator::FinishedPtr>> job) -> QCoro::Task<void> {
      std::vector<StrokeGeometryGenerator::FinishedPtr> built =
          co_await tk::valueOrReported(std::move(job), QStringLiteral("生成笔迹几何失败 (segment geometry loader)"));
      --loader->_running;
      loader->_keep(*strokes, std::move(built));
      loader->_submit();
    }(this, std::move(strokes), std::move(job));
  }
}

// A batch whose build failed leaves its strokes to be asked for again.
void SegmentGeometryLoader::_keep(const std::vector<DrawPathInfo>& strokes,
                                  std::vector<StrokeGeometryGenerator::FinishedPtr> built) {
  std::vector<DrawPathInfo> ready;
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    QString key = StrokeGeometryGenerator::finishedKey(strokes[i]);
    _queued.erase(key);
    if (i >= built.size()) continue;
    _delivered.insert(std::move(key));
    StrokeGeometryGenerator::adoptFinished(strokes[i], std::move(built[i]));
    ready.push_back(strokes[i]);
  }
  if (!ready.empty()) geometryArrived.notify(ready);
}
