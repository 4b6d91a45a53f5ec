#include "folira/drawpath/fountain_geometry_loader.h"

#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/stroke_renderer.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QTimer>

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <span>

namespace {

// Small enough that the first strokes show soon, large enough that a batch
// outweighs its hand-over.
constexpr std::size_t kBatchStrokes = 24;
// Strokes asked for all at once that one turn of the event loop queues: a
// few milliseconds at most, most of it touching fresh memory.
constexpr std::size_t kQueuedPerTurn = 500;

struct Input {
  std::span<const StrokePoint> points;
  double calmness;
  double width;
  double scale;
};

std::vector<FinishedFountainGeometry> buildAll(const std::vector<Input>& inputs) {
  std::vector<FinishedFountainGeometry> built;
  built.reserve(inputs.size());
  for (const Input& input : inputs) {
    built.push_back(FountainStrokeGeometry::buildFinished(input.points, input.calmness, input.width, input.scale));
  }
  return built;
}

// Batches handed to the pool at once: more than it has workers, so that a
// worker that finishes one takes the next at once instead of waiting for
// the UI thread to hand it over between two of its frames.
int batchesInFlight() { return 3 * std::max(1, InkWorkers::pool().maxThreadCount()); }

}  // namespace

FountainGeometryLoader& FountainGeometryLoader::instance() {
  static FountainGeometryLoader loader;
  return loader;
}

FountainGeometryLoader::Key FountainGeometryLoader::_keyOf(const DrawPathInfo& stroke) {
  return {stroke.points().get(), stroke.id(), stroke.version(), stroke.width(), stroke.scale(), stroke.traceCalmness()};
}

void FountainGeometryLoader::request(const DrawPathInfo& stroke) {
  if (stroke.isLive() || stroke.points()->empty() || !_queued.insert(_keyOf(stroke)).second) return;
  _waiting.push_back(stroke);
  _scheduleSubmit();
}

void FountainGeometryLoader::requestAll(std::vector<DrawPathInfo> strokes, BuiltAlready builtAlready,
                                        std::function<void()> lookedAt) {
  if (strokes.empty()) {
    if (lookedAt) lookedAt();
    return;
  }
  _unqueuedCount += strokes.size();
  _queued.reserve(_queued.size() + _unqueuedCount);
  _unqueued.push_back({std::move(strokes), std::move(builtAlready), std::move(lookedAt)});
  _scheduleSubmit();
}

// The strokes found built are handed over once the slice is queued, as the
// callbacks may ask for more.
void FountainGeometryLoader::_queueSlice() {
  std::vector<std::pair<BuiltAlready, std::vector<DrawPathInfo>>> found;
  std::vector<std::function<void()>> lookedAt;
  bool listStarts = true;
  for (std::size_t n = 0; n < kQueuedPerTurn && !_unqueued.empty(); ++n) {
    Unqueued& list = _unqueued.front();
    if (listStarts && list.builtAlready) found.emplace_back(list.builtAlready, std::vector<DrawPathInfo>());
    listStarts = false;
    const DrawPathInfo& stroke = list.strokes[_unqueuedNext];
    if (!StrokeRenderer::hasFinishedFountainGeometry(stroke)) {
      request(stroke);
    } else if (list.builtAlready) {
      found.back().second.push_back(stroke);
    }
    --_unqueuedCount;
    if (++_unqueuedNext == list.strokes.size()) {
      if (list.lookedAt) lookedAt.push_back(std::move(list.lookedAt));
      _unqueued.pop_front();
      _unqueuedNext = 0;
      listStarts = true;
    }
  }
  if (!_unqueued.empty()) _scheduleSubmit();
  for (const auto& [builtAlready, strokes] : found) {
    if (!strokes.empty()) builtAlready(strokes);
  }
  for (const std::function<void()>& done : lookedAt) done();
}

FountainGeometryLoader::Listening FountainGeometryLoader::listen(Listener listener) {
  auto handle = std::make_shared<Listener>(std::move(listener));
  std::erase_if(_listeners, [](const std::weak_ptr<Listener>& l) { return l.expired(); });
  _listeners.push_back(handle);
  return handle;
}

void FountainGeometryLoader::_scheduleSubmit() {
  if (_submitPending) return;
  _submitPending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    _submitPending = false;
    _submit();
  });
}

void FountainGeometryLoader::_submit() {
  _queueSlice();
  while (_running < batchesInFlight() && !_waiting.empty()) {
    auto batch = std::make_shared<Batch>();
    const std::size_t count = std::min(kBatchStrokes, _waiting.size());
    batch->strokes.assign(_waiting.begin(), _waiting.begin() + std::ptrdiff_t(count));
    _waiting.erase(_waiting.begin(), _waiting.begin() + std::ptrdiff_t(count));
    // The batch keeps the point lists alive on the UI thread: the worker only
    // reads their points, and no list dies there.
    std::vector<Input> inputs;
    for (const DrawPathInfo& stroke : batch->strokes) {
      inputs.push_back({stroke.points()->points(), stroke.traceCalmness(), stroke.width(), stroke.scale()});
    }
    batch->job = InkWorkers::run(InkWorkers::geometryPriority, [inputs = std::move(inputs)] { return buildAll(inputs); });
    ++_running;
    [](FountainGeometryLoader* loader, std::shared_ptr<Batch> batch) -> QCoro::Task<void> {
      const std::vector<FinishedFountainGeometry> built =
          co_await tk::valueOrReported(batch->job, QStringLiteral("生成钢笔几何失败 (fountain geometry loader)"));
      --loader->_running;
      loader->_attach(*batch, built);
      loader->_submit();
      loader->_trimWhenIdle();
    }(this, batch);
  }
}

// Once nothing is left to build, the scratch memory the workers freed goes
// back to the system, which their heaps would otherwise keep; on a worker,
// as going through every heap takes longer than a frame.
void FountainGeometryLoader::_trimWhenIdle() {
  if (_trimming || _running > 0 || !_waiting.empty() || !_unqueued.empty()) return;
#ifdef __GLIBC__
  _trimming = true;
  [](FountainGeometryLoader* loader, QFuture<void> job) -> QCoro::Task<void> {
    co_await tk::valueOrReported(std::move(job), QStringLiteral("归还笔迹内存失败 (fountain geometry loader)"));
    loader->_trimming = false;
  }(this, InkWorkers::run(InkWorkers::geometryPriority, [] { malloc_trim(0); }));
#endif
}

void FountainGeometryLoader::_attach(const Batch& batch, const std::vector<FinishedFountainGeometry>& built) {
  std::vector<DrawPathInfo> ready;
  std::vector<FinishedFountainGeometry> readyGeometry;
  for (std::size_t i = 0; i < batch.strokes.size(); ++i) {
    const DrawPathInfo& stroke = batch.strokes[i];
    _queued.erase(_keyOf(stroke));
    if (i >= built.size()) continue;
    FinishedFountainGeometry kept = built[i].copiedHere();
    FountainStrokeGeometry::attachFinished(*stroke.points(), StrokeRenderer::fountainKey(stroke),
                                           stroke.traceCalmness(), stroke.width(), stroke.scale(), kept);
    ready.push_back(stroke);
    readyGeometry.push_back(std::move(kept));
  }
  if (ready.empty()) return;
  const auto listeners = _listeners;
  for (const std::weak_ptr<Listener>& weak : listeners) {
    if (const auto listener = weak.lock()) (*listener)(ready, readyGeometry);
  }
}
