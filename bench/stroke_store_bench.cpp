// A large surface (20,000 strokes, 2,000,000 points) in the stroke store:
// loaded from the database, then from the stroke document cache (time to the
// page in view, total, longest event-loop stall, each the worst of the
// iterations), and panned through the canvas tile cache (frame-time
// percentiles, bytes held).
#include "controllers/draw_controller.h"
#include "database/db_helper.h"
#include "large_stroke_document.h"
#include "private_run_directories.h"
#include "stall_monitor.h"
#include "utils/canvas_tile_cache.h"
#include "utils/spatial_index.h"
#include "utils/stroke_document_cache.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

struct StoreLoad {
  double firstPageMs = 0;
  double totalMs = 0;
  double longestStallMs = 0;
};

// The whole-document cache takes a document only while 24 bytes per point
// plus 1,024 per stroke stay within 64 MiB: 2,000,000 points are over it, so
// the large document always loads from the database. The cached load is
// measured on the same 20,000 strokes with 90 points each.
const QString kCacheableSurface = QStringLiteral("cacheable.pdf");
constexpr int kCacheablePointsPerStroke = 90;

// A fresh store, as a newly opened study set has, reading a surface the way
// a page view does: painting asks for page 1 on every revision.
StoreLoad loadThroughTheStore(benchmark::State& state, const QString& surface) {
  auto store = std::make_shared<DrawController>(StudySet{.id = LargeStrokeDocument::studySetId, .name = {}, .dir = {}});
  store->onInit();
  QCoro::waitFor(store->settingsLoadedAsync());
  StoreLoad load;
  QElapsedTimer clock;
  clock.start();
  StallMonitor stalls;
  const tk::Subscription painter = store->strokeVisibilityRevision.subscribe([&](qint64) {
    if (load.firstPageMs == 0 && !store->getPageDrawPathForPaint(surface, 1).empty()) {
      load.firstPageMs = clock.nsecsElapsed() / 1e6;
    }
  });
  QCoro::waitFor(store->ensureLoadedAsync(surface));
  load.totalMs = clock.nsecsElapsed() / 1e6;
  load.longestStallMs = stalls.longestMs();
  if (store->getDocumentDrawPath(surface).size() != std::size_t(LargeStrokeDocument::strokes)) {
    state.SkipWithError("the load missed strokes");
  }
  return load;
}

QStringList cacheEntries(const QDir& directory) {
  QStringList entries = directory.entryList({QStringLiteral("*.bin")}, QDir::Files);
  entries.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".mesh.bin")); });
  return entries;
}

QDir cacheDirectory() { return QDir(QCoro::waitFor(StrokeDocumentCache::directoryAsync())); }

// A load from the database writes the cache entry after it answered.
bool waitForACacheEntry() {
  const QDir directory = cacheDirectory();
  QElapsedTimer waited;
  waited.start();
  while (cacheEntries(directory).isEmpty()) {
    if (waited.elapsed() > 20000) return false;
    QCoro::waitFor(QCoro::sleepFor(10ms));
  }
  return true;
}

void dropTheCacheEntries() {
  QDir directory = cacheDirectory();
  for (const QString& entry : cacheEntries(directory)) directory.remove(entry);
}

void reportLoads(benchmark::State& state, const std::vector<StoreLoad>& loads) {
  const auto longest = [&](double StoreLoad::*field) {
    double most = 0;
    for (const auto& load : loads) most = std::max(most, load.*field);
    return most;
  };
  state.counters["firstPageMs"] = longest(&StoreLoad::firstPageMs);
  state.counters["totalMs"] = longest(&StoreLoad::totalMs);
  state.counters["maxStallMs"] = longest(&StoreLoad::longestStallMs);
}

void StoreLoadFromDatabase(benchmark::State& state) {
  LargeStrokeDocument::instance();
  std::vector<StoreLoad> loads;
  for (auto _ : state) {
    state.PauseTiming();
    dropTheCacheEntries();
    state.ResumeTiming();
    loads.push_back(loadThroughTheStore(state, LargeStrokeDocument::filePathName));
  }
  reportLoads(state, loads);
}
BENCHMARK(StoreLoadFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void StoreLoadFromCache(benchmark::State& state) {
  LargeStrokeDocument::instance();
  LargeStrokeDocument::writeSurface(kCacheableSurface, kCacheablePointsPerStroke);
  dropTheCacheEntries();
  loadThroughTheStore(state, kCacheableSurface);
  if (!waitForACacheEntry()) {
    state.SkipWithError("no cache entry was written");
    return;
  }
  std::vector<StoreLoad> loads;
  for (auto _ : state) loads.push_back(loadThroughTheStore(state, kCacheableSurface));
  reportLoads(state, loads);
}
BENCHMARK(StoreLoadFromCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const PrivateRunDirectories directories;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QCoro::waitFor(DBHelper::instance().close());
  return 0;
}
