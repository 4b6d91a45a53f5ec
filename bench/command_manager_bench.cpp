// The undo history under the pen: 10,000 add-stroke groups recorded one
// after the other through the command manager, beside as many strokes
// written straight through the stroke repository (time per stroke, heap the
// history holds per group), then all of them undone beside plain deletes of
// the plain rows; a stroke-history snapshot of 100,000 points written
// and read back; and the end of a lasso move of 5,000 strokes, recorded
// until all their rows are written.
#include "bench_targets.h"
#include "controllers/draw_controller.h"
#include "database/db_helper.h"
#include "database/repos/draw_path_repos.h"
#include "handwriting_strokes.h"
#include "pages/command/command_manager.h"
#include "pages/command/draw_path_history_snapshot.h"
#include "database_benchmark_main.h"
#include "toolkit/async/outcome.h"
#include "toolkit/di/container.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <malloc.h>

namespace {

constexpr int kGroups = 10000;
constexpr int kPointsPerStroke = 60;
const QString kStudySet = QStringLiteral("bench-set");

std::shared_ptr<DrawPath> penStroke(const QString& id, const QString& surface, int index) {
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = id,
      .studySetId = kStudySet,
      .filePathName = surface,
      .layerId = QStringLiteral("layer"),
      .pageNumber = 1,
      .brushType = EBrushType::pen,
      .pathType = EPathType::path,
      .color = 0xff202040,
      .baseStrokeWidth = 0.5,
      .opacity = 255,
      .points =
          StrokePointList::make(handwriting(kPointsPerStroke, QPointF(index % 100 * 4.0, index / 100 * 6.0), index)),
      .positionType = EPositionType::canvas,
      .offsetXOfPage = 0,
      .offsetYOfPage = 0,
      .width = 10,
      .height = 6});
}

double heapBytes() { return double(mallinfo2().uordblks); }

// The wall time spent inside the calls it timed, summed.
class CallClock {
 public:
  template <typename Call>
  bool time(Call call) {
    QElapsedTimer clock;
    clock.start();
    const bool succeeded = call();
    _nanoseconds += clock.nsecsElapsed();
    return succeeded;
  }
  double microsecondsPerGroup() const { return double(_nanoseconds) / 1e3 / kGroups; }

 private:
  qint64 _nanoseconds = 0;
};

QString plainStrokeId(int index) { return QStringLiteral("plain-%1").arg(index); }
QString groupStrokeId(int index) { return QStringLiteral("group-%1").arg(index); }

// A manager over a stroke store of the benchmark's set with no rows left
// from an earlier run (they would break the plain inserts' unique key: a
// write that rolls back is no baseline), its surface already loaded.
std::shared_ptr<CommandManager> managerOverAnEmptyStore(DrawPathRepos& repository, const QString& surface) {
  QCoro::waitFor(repository.deleteByStudySetAsync(kStudySet));
  auto store = std::make_shared<DrawController>(StudySet{.id = kStudySet, .name = {}, .dir = {}});
  tk::Container::instance().put<DrawController>(store);
  QCoro::waitFor(store->settingsLoadedAsync());
  QCoro::waitFor(store->ensureLoadedAsync(surface));
  return std::make_shared<CommandManager>();
}

// Each plain write runs next to its group, and each plain delete next to
// its undo: a machine whose load or disk changes over the minutes of the
// run weighs on both alike, and both find the table the same size.
void AddStrokeGroupsThroughTheManager(benchmark::State& state) {
  BenchTargets targets(state);
  for (auto _ : state) {
    DrawPathRepos repository;
    const auto manager = managerOverAnEmptyStore(repository, QStringLiteral("groups.canvas"));

    CallClock plainWrites, groups, plainDeletes, undos;
    const double heapBefore = heapBytes();
    for (int index = 0; index < kGroups; ++index) {
      const auto plain = penStroke(plainStrokeId(index), QStringLiteral("plain.canvas"), index);
      const auto grouped = penStroke(groupStrokeId(index), QStringLiteral("groups.canvas"), index);
      if (!plainWrites.time([&] { return QCoro::waitFor(repository.replaceBatchAsync({}, {plain})).committed; })) {
        state.SkipWithError("a plain write failed");
      }
      if (!groups.time([&] { return QCoro::waitFor(manager->commandAddDrawPathAsync({grouped})); })) {
        state.SkipWithError("a group failed");
      }
    }
    const double bytesPerGroup = (heapBytes() - heapBefore) / kGroups;
    for (int index = kGroups; index-- > 0;) {
      const auto plain = penStroke(plainStrokeId(index), QStringLiteral("plain.canvas"), index);
      if (!plainDeletes.time([&] { return QCoro::waitFor(repository.replaceBatchAsync({plain}, {})).committed; })) {
        state.SkipWithError("a plain delete failed");
      }
      if (!undos.time([&] { return QCoro::waitFor(manager->commandUndoAsync()); })) {
        state.SkipWithError("an undo failed");
      }
    }
    QCoro::waitFor(manager->clearHistoryAsync());
    tk::Container::instance().remove<DrawController>(true);

    const double writeUs = plainWrites.microsecondsPerGroup();
    targets.report("plain_write_us", writeUs, writeUs);
    targets.report("group_us", groups.microsecondsPerGroup(), 2 * writeUs);
    const double deleteUs = plainDeletes.microsecondsPerGroup();
    targets.report("plain_delete_us", deleteUs, deleteUs);
    // An undo deletes what its group wrote: the plain delete is its measure.
    targets.report("undo_us", undos.microsecondsPerGroup(), 2 * deleteUs);
    // The stroke itself (its points and its row's text) and the history's
    // share of it.
    targets.report("heap_bytes_per_group", bytesPerGroup, 8 * 1024);
  }
}

void StrokeHistorySnapshotOf100kPoints(benchmark::State& state) {
  BenchTargets targets(state);
  DrawPathList strokes;
  for (int index = 0; index < 100000 / kPointsPerStroke + 1; ++index) {
    strokes.push_back(penStroke(QStringLiteral("s-%1").arg(index), QStringLiteral("snapshot.canvas"), index));
  }
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // An outcome, since waitFor needs a default-constructible result.
    const auto snapshot = QCoro::waitFor(tk::awaitOutcome(DrawPathHistorySnapshot::createAsync(strokes))).value();
    const double createMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const DrawPathList read = QCoro::waitFor(snapshot.readAsync());
    const double readMs = clock.nsecsElapsed() / 1e6;
    QCoro::waitFor(snapshot.disposeAsync());
    if (read.size() != strokes.size()) state.SkipWithError("strokes went missing");
    targets.report("create_ms", createMs, 50);
    targets.report("read_ms", readMs, 100);
  }
}

// What a lasso hands the manager when a move of its selection ends: every
// selected stroke at its new place, written as one undo step.
void FinishingAMoveOf5000Strokes(benchmark::State& state) {
  constexpr int kMoved = 5000;
  BenchTargets targets(state);
  for (auto _ : state) {
    DrawPathRepos repository;
    const auto manager = managerOverAnEmptyStore(repository, QStringLiteral("moved.canvas"));
    DrawPathList placed;
    for (int index = 0; index < kMoved; ++index) {
      placed.push_back(penStroke(QStringLiteral("moved-%1").arg(index), QStringLiteral("moved.canvas"), index));
    }
    if (!QCoro::waitFor(manager->commandAddDrawPathAsync(placed))) state.SkipWithError("placing the strokes failed");
    DrawPathList moved;
    for (const auto& stroke : placed) {
      moved.push_back(std::make_shared<DrawPath>(
          stroke->copyWith({.offsetXOfPage = stroke->offsetXOfPage + 40, .offsetYOfPage = stroke->offsetYOfPage + 25})));
    }
    QElapsedTimer clock;
    clock.start();
    if (!QCoro::waitFor(manager->commandUpdateFromTempAsync(moved, {}, {}, {}))) state.SkipWithError("the move failed");
    const double finishMs = clock.nsecsElapsed() / 1e6;
    const auto stored = QCoro::waitFor(repository.getListByStudysetAsync(kStudySet));
    // The strokes were placed at the surface's origin.
    const auto movedRows = std::count_if(stored.begin(), stored.end(), [](const auto& row) {
      return row->offsetXOfPage == 40 && row->offsetYOfPage == 25;
    });
    const bool allMoved = movedRows == kMoved;
    if (!allMoved) state.SkipWithError("a moved row kept its old place");
    QCoro::waitFor(manager->clearHistoryAsync());
    tk::Container::instance().remove<DrawController>(true);
    targets.report("finish_ms", finishMs, 1000);
  }
}

}  // namespace

BENCHMARK(AddStrokeGroupsThroughTheManager)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(StrokeHistorySnapshotOf100kPoints)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(FinishingAMoveOf5000Strokes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
