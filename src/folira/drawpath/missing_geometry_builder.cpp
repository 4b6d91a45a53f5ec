/*
 * Sorts the strokes that lack finished geometry into two lists by algorithm version and sends both
 * through the same batch loop, each with its own build and keep function. A build function runs on
 * the workers and only computes a result from a stroke. The matching keep function runs in the
 * coroutine after the await, and it alone hands results over to the stroke classes.
 */
#include "folira/drawpath/missing_geometry_builder.h"

#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "folira/drawpath/stroke_renderer.h"
#include "toolkit/async/value_or_reported.h"

#include <QCoroFuture>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Small enough that every worker gets its share of a few hundred strokes,
// large enough that a batch outweighs its hand-over.
constexpr std::size_t kBatchStrokes = 16;

using Strokes = std::vector<DrawPathInfo>;

bool needsGeometry(const DrawPathInfo& stroke) { return !stroke.isMarker() && !stroke.isLive() && !stroke.points()->empty(); }

// Versions below 1 take this path and versions from 1 up the fountain one, so a stroke lands in at
// most one list.
bool needsSegmentGeometry(const DrawPathInfo& stroke) {
  return needsGeometry(stroke) && stroke.strokeAlgorithmVersion() < 1 && !StrokeGeometryGenerator::hasFinished(stroke);
}

bool needsFountainGeometry(const DrawPathInfo& stroke) {
  return needsGeometry(stroke) && stroke.strokeAlgorithmVersion() >= 1 &&
         !StrokeRenderer::hasFinishedFountainGeometry(stroke);
}

StrokeGeometryGenerator::FinishedPtr segmentGeometry(const DrawPathInfo& stroke) {
  return StrokeGeometryGenerator::buildFinishedGeometry(stroke.points()->points(), stroke.offset(), stroke.width(),
                                                        stroke.color().rgba());
}

FinishedFountainGeometry fountainGeometry(const DrawPathInfo& stroke) {
  return FountainStrokeGeometry::buildFinished(stroke.points()->points(), stroke.traceCalmness(), stroke.width(),
                                               stroke.scale());
}

void keepSegmentGeometry(const DrawPathInfo& stroke, StrokeGeometryGenerator::FinishedPtr built) {
  StrokeGeometryGenerator::adoptFinished(stroke, std::move(built));
}

void keepFountainGeometry(const DrawPathInfo& stroke, const FinishedFountainGeometry& built) {
  FountainStrokeGeometry::attachFinished(*stroke.points(), StrokeRenderer::fountainKey(stroke), stroke.traceCalmness(),
                                         stroke.width(), stroke.scale(), built.copiedHere());
}

// Every batch goes to the workers at once; each is kept as it comes. The
// batches stay here, on the UI thread, where their point lists die: the
// workers only read them, and every job is awaited before they go.
template <typename Build, typename Keep>
QCoro::Task<void> buildInBatches(Strokes strokes, Build build, Keep keep) {
  using Built = decltype(build(strokes.front()));
  std::vector<std::shared_ptr<const Strokes>> batches;
  std::vector<QFuture<std::vector<Built>>> jobs;
  // Forty strokes make batches of 16, 16 and 8; an empty list starts no job.
  for (std::size_t begin = 0; begin < strokes.size(); begin += kBatchStrokes) {
    const auto first = strokes.begin() + std::ptrdiff_t(begin);
    const auto& batch = batches.emplace_back(std::make_shared<const Strokes>(
        first, first + std::ptrdiff_t(std::min(kBatchStrokes, strokes.size() - begin))));
    // The raw pointer stays good while batches grows, because growth moves the shared pointers and
    // not the lists they own. The reference named batch does not, so the job captures the pointer
    // itself.
    jobs.push_back(InkWorkers::run(InkWorkers::geometryPriority, [batch = batch.get(), build] {
      std::vector<Built> built;
      built.reserve(batch->size());
      for (const DrawPathInfo& stroke : *batch) built.push_back(build(stroke));
      return built;
    }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::vector<Built> built =
        co_await tk::valueOrReported(std::move(jobs[i]), QStringLiteral("生成笔迹几何失败 (missing geometry builder)"));
    // Results are matched to strokes by position, so build must give one result per stroke in
    // order. The loop runs to the size of built: an empty result keeps nothing and its strokes
    // stay as they were.
    for (std::size_t k = 0; k < built.size(); ++k) keep((*batches[i])[k], std::move(built[k]));
  }
}

Strokes strokesThat(const Strokes& strokes, bool (*needs)(const DrawPathInfo&)) {
  Strokes kept;
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(kept), needs);
  return kept;
}

}  // namespace

// The caller's vector is read only before the first suspension, since both filtered lists are
// copies that move into their own coroutines.
QCoro::Task<void> MissingGeometryBuilder::buildAsync(const std::vector<DrawPathInfo>& strokes) {
  // Both kinds go to the workers before either is awaited.
  QCoro::Task<void> fountains =
      buildInBatches(strokesThat(strokes, needsFountainGeometry), fountainGeometry, keepFountainGeometry);
  QCoro::Task<void> segments =
      buildInBatches(strokesThat(strokes, needsSegmentGeometry), segmentGeometry, keepSegmentGeometry);
  // The order of the awaits does not hold the segments back; their coroutine is already running.
  co_await fountains;
  co_await segments;
}
