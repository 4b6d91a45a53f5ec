// A large surface (20,000 strokes, 2,000,000 points) in the stroke store:
// loaded from the database, then from the stroke document cache, also after
// an edit in the session before (time to the page in view, total, longest
// event-loop stall, each the worst of the iterations); and strokes added to
// an open surface in bursts (UI-thread time, keeping the caches in step
// included, and stall).
#include "controllers/draw_controller.h"
#include "database/db_helper.h"
#include "bench_targets.h"
#include "large_stroke_document.h"
#include "database_benchmark_main.h"
#include "stall_monitor.h"
#include "thread_cpu_time.h"
#include "utils/stroke_document_cache.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include <time.h>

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

// A fresh store, as a newly opened study set has.
std::shared_ptr<DrawController> openStore(std::shared_ptr<StrokeRepository> repository = std::make_shared<DrawPathRepos>()) {
  auto store = std::make_shared<DrawController>(StudySet{.id = LargeStrokeDocument::studySetId, .name = {}, .dir = {}},
                                                std::move(repository));
  store->onInit();
  QCoro::waitFor(store->settingsLoadedAsync());
  return store;
}

// Reads a surface the way a page view does: it shows page 1 and paints it
// on every repaint request.
StoreLoad loadThroughTheStore(benchmark::State& state, const QString& surface,
                              const std::shared_ptr<DrawController>& store = openStore()) {
  StoreLoad load;
  QElapsedTimer clock;
  clock.start();
  StallMonitor stalls;
  const tk::Subscription viewer = store->providePageInView(surface, [] { return std::optional<qint64>(1); });
  const tk::Subscription painter = store->repaintRequested.connect([&](const QString&) {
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

// Looks every 10 ms until done, for at most 20 s; whether it got done.
bool pollUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 20000) return false;
    QCoro::waitFor(QCoro::sleepFor(10ms));
  }
  return true;
}

// A load from the database writes the cache entry after it answered.
bool waitForACacheEntry() {
  const QDir directory = cacheDirectory();
  return pollUntil([&] { return !cacheEntries(directory).isEmpty(); });
}

// The entry under the surface's current revision, once its write ended.
// The surface has no write meanwhile; only the file is looked for again, so
// that the wait costs the UI thread next to nothing.
bool waitForTheCurrentEntry(const QString& surface) {
  const QDir directory = cacheDirectory();
  const auto key = QCoro::waitFor(DrawPathRepos().cacheKeyAsync(LargeStrokeDocument::studySetId, surface));
  return key && pollUntil([&] { return directory.exists(*key + QStringLiteral(".bin")); });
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
  BenchTargets(state).report("firstPageMs", state.counters["firstPageMs"], 150);
}
BENCHMARK(StoreLoadFromCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The repository, counting the loads that reach the database.
class CountingRepos final : public DrawPathRepos {
 public:
  QCoro::Task<DrawPathList> _loadAsync(QString studySetId, QString filePathName, LoadOptions options) override {
    ++databaseLoads;
    co_return co_await DrawPathRepos::_loadAsync(studySetId, filePathName, std::move(options));
  }
  int databaseLoads = 0;
};

// One session's edit through the store: a stroke erased and one drawn in its
// place, so that the surface keeps its size.
void editInASession(const QString& surface, int session) {
  const auto store = openStore();
  QCoro::waitFor(store->ensureLoadedAsync(surface));
  const auto erased = store->getDocumentDrawPath(surface).back();
  auto drawn = LargeStrokeDocument::makeStroke(session, surface, kCacheablePointsPerStroke);
  drawn->id = QStringLiteral("%1-session-%2").arg(surface).arg(session);
  drawn->creationTime = QDateTime::currentDateTime();
  if (!QCoro::waitFor(store->replacePathAsync(surface, {drawn}, {erased}))) qFatal("could not edit the benchmark document");
}

// Opening a document that was edited in the session before, every time.
// Target: it opens from the cache.
void StoreLoadEditedSinceCached(benchmark::State& state) {
  const QString surface = QStringLiteral("edited.pdf");
  LargeStrokeDocument::instance();
  LargeStrokeDocument::writeSurface(surface, kCacheablePointsPerStroke);
  loadThroughTheStore(state, surface);
  std::vector<StoreLoad> loads;
  int fromCache = 0;
  int session = 0;
  for (auto _ : state) {
    state.PauseTiming();
    editInASession(surface, ++session);
    if (!waitForTheCurrentEntry(surface)) state.SkipWithError("the edit left no cache entry");
    const auto repository = std::make_shared<CountingRepos>();
    state.ResumeTiming();
    loads.push_back(loadThroughTheStore(state, surface, openStore(repository)));
    fromCache += repository->databaseLoads == 0 ? 1 : 0;
  }
  reportLoads(state, loads);
  state.counters["fromCache"] = double(fromCache) / double(loads.size());
  state.SetLabel("target: fromCache=1 (every opening from the cache)");
}
BENCHMARK(StoreLoadEditedSinceCached)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// What waiting costs the UI thread while the worker pool is as busy as a
// cache write keeps it and the UI has nothing else to do: per millisecond of
// waiting for a cache entry, the stall monitor's ticks included, and per
// tick of the stall monitor alone.
struct IdleCost {
  double uiMsPerMs = 0;
  double uiMsPerTick = 0;
};

IdleCost idleCost() {
  std::atomic<bool> busy{true};
  std::vector<QFuture<void>> workers;
  for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i) {
    workers.push_back(QtConcurrent::run([&busy] {
      while (busy.load(std::memory_order_relaxed)) {
      }
    }));
  }
  IdleCost cost;
  {
    StallMonitor ticking;
    const QDir directory = cacheDirectory();
    QElapsedTimer clock;
    clock.start();
    const double started = threadCpuMs();
    pollUntil([&] { return !directory.exists(QStringLiteral("none.bin")) && clock.elapsed() >= 1000; });
    cost.uiMsPerMs = (threadCpuMs() - started) / double(clock.elapsed());
  }
  {
    StallMonitor ticking;
    const double started = threadCpuMs();
    QCoro::waitFor(QCoro::sleepFor(1000ms));
    cost.uiMsPerTick = (threadCpuMs() - started) / double(std::max(1, ticking.ticks()));
  }
  busy = false;
  for (auto& worker : workers) worker.waitForFinished();
  return cost;
}

// Drawing on a large open surface in bursts of a few strokes, each burst
// followed by a pause past the stroke loader's quiet period, so that the
// caches follow every burst. A stroke's UI time is the UI thread's own time
// from handing it over until the store answered it, less what the stall
// monitor's ticks cost meanwhile: the loop ticks only while it is idle, and
// a commit that waits for a busy disk would otherwise count its wait at the
// ticks' rate. A burst's is the UI thread's own time from the end of its
// last stroke until the cache entry of the burst is written, less what the
// loop costs while idle over that wait. Also the longest event-loop stall
// meanwhile.
void StoreAddStroke(benchmark::State& state) {
  constexpr int strokesPerBurst = 4;
  const QString surface = QStringLiteral("drawing.pdf");
  LargeStrokeDocument::instance();
  LargeStrokeDocument::writeSurface(surface, kCacheablePointsPerStroke);
  const auto store = openStore();
  QCoro::waitFor(store->ensureLoadedAsync(surface));
  if (store->getDocumentDrawPath(surface).size() != std::size_t(LargeStrokeDocument::strokes)) {
    state.SkipWithError("the surface is not the large one");
  }
  const IdleCost idle = idleCost();
  std::vector<double> strokeUiMs;
  std::vector<double> strokeUiMsTicksIn;
  std::vector<double> burstUiMs;
  double longestStall = 0;
  double longestStallCpu = 0;
  int drawn = 0;
  int burstsWithoutEntry = 0;
  for (auto _ : state) {
    auto stroke = LargeStrokeDocument::makeStroke(drawn, surface, kCacheablePointsPerStroke);
    stroke->id = QStringLiteral("drawn-%1").arg(++drawn);
    StallMonitor stalls;
    const double started = threadCpuMs();
    if (!QCoro::waitFor(store->addPathAsync(surface, {stroke}))) state.SkipWithError("the stroke was not stored");
    const double answered = threadCpuMs();
    strokeUiMsTicksIn.push_back(answered - started);
    strokeUiMs.push_back(std::max(0.0, answered - started - idle.uiMsPerTick * double(stalls.ticks())));
    if (drawn % strokesPerBurst == 0) {
      QElapsedTimer waited;
      waited.start();
      if (!waitForTheCurrentEntry(surface)) ++burstsWithoutEntry;
      burstUiMs.push_back(std::max(0.0, threadCpuMs() - answered - idle.uiMsPerMs * double(waited.elapsed())));
    }
    longestStall = std::max(longestStall, stalls.longestMs());
    longestStallCpu = std::max(longestStallCpu, stalls.longestCpuMs());
  }
  const auto percentile = [](std::vector<double> figures, double q) {
    std::sort(figures.begin(), figures.end());
    return figures.empty() ? 0.0 : figures[std::min(figures.size() - 1, std::size_t(double(figures.size()) * q))];
  };
  BenchTargets targets(state);
  state.counters["strokeUiMs_p50"] = percentile(strokeUiMs, 0.5);
  targets.report("strokeUiMs_p99", percentile(strokeUiMs, 0.99), 8);
  state.counters["strokeUiMsTicksIn_p99"] = percentile(strokeUiMsTicksIn, 0.99);
  state.counters["burstUiMs_p50"] = percentile(burstUiMs, 0.5);
  state.counters["burstUiMs_max"] = percentile(burstUiMs, 1);
  targets.report("maxStallMs", longestStall, 16);
  // Of the longest gaps, the UI thread's own work: on a loaded machine the
  // rest is the thread waiting for a core.
  targets.report("maxStallCpuMs", longestStallCpu, 16);
  targets.report("burstsWithoutEntry", burstsWithoutEntry, 0);
  state.counters["idleUiMsPerS"] = idle.uiMsPerMs * 1000;
  state.counters["idleUiUsPerTick"] = idle.uiMsPerTick * 1000;
}
BENCHMARK(StoreAddStroke)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QGuiApplication>(argc, argv); }
