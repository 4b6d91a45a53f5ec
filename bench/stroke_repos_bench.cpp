// Loading and saving the strokes of one large document through DrawPathRepos,
// beside a plain sqlite3 read of the same rows. Besides wall time each case
// reports the longest stretch the event loop could not run (maxStallMs) and,
// for loads, the time until the page in view was ready (firstBatchMs); one
// case reports the memory the loaded strokes hold per point. The writes of a
// paste (2,000 new strokes) and of an erase (200 strokes replaced by 400
// pieces) time the repository's transaction alone, without the canvas
// around it.
#include "database/db_helper.h"
#include "database/repos/draw_path_repos.h"
#include "folira/drawpath/draw_point_text.h"
#include "large_stroke_document.h"
#include "database_benchmark_main.h"
#include "stall_monitor.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>

namespace {

// Must not exceed the strokes loaded: saveMany resizes its list to this, and growing it would add
// empty pointers that it then dereferences.
constexpr int kMovedStrokes = 1000;
const int kStrokes = LargeStrokeDocument::strokes;
const QString& kSet = LargeStrokeDocument::studySetId;
const QString& kDocument = LargeStrokeDocument::filePathName;

template <typename T>
T await(QCoro::Task<T>&& task) {
  // Keeps the event loop turning while the task runs, which lets a StallMonitor on this thread
  // tick during the wait.
  return QCoro::waitFor(std::move(task));
}

DrawPathList loadThroughTheRepository(benchmark::State& state, double& firstBatchMs) {
  QElapsedTimer clock;
  clock.start();
  DrawPathRepos repos;
  // The callbacks capture clock and firstBatchMs by reference. That holds because await returns
  // only once the load has finished, while both are still alive.
  auto strokes = await(repos._loadAsync(
      kSet, kDocument,
      {.preferredPage = [] { return std::optional<qint64>(1); },
       .onPageReady = [&](qint64, const DrawPathList&) { firstBatchMs = clock.nsecsElapsed() / 1e6; }}));
  // SkipWithError marks the case as failed but does not leave the function, so the strokes are
  // still returned to the caller.
  if (strokes.size() != std::size_t(kStrokes)) state.SkipWithError("the load missed strokes");
  return strokes;
}

void BM_LoadDocumentThroughRepository(benchmark::State& state) {
  LargeStrokeDocument::instance();
  double firstBatchMs = 0;
  double longestStall = 0;
  for (auto _ : state) {
    // Declared outside the inner block so that freeing the strokes falls after the monitor is gone
    // and does not count as a stall.
    DrawPathList strokes;
    {
      StallMonitor stalls;
      strokes = loadThroughTheRepository(state, firstBatchMs);
      longestStall = std::max(longestStall, stalls.longestMs());
    }
    benchmark::DoNotOptimize(strokes);
  }
  // The figure of the last iteration, whereas maxStallMs is the worst over all iterations.
  state.counters["firstBatchMs"] = firstBatchMs;
  state.counters["maxStallMs"] = longestStall;
}

// Heap bytes in use, as the allocator counts them.
qint64 heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // glibc counts large blocks it maps directly in hblkhd and not in uordblks, so both are needed
  // to see big point arrays.
  return qint64(info.uordblks + info.hblkhd);
}

// What the loaded strokes hold per point, against the 24 bytes of its x, y
// and pressure. The last iteration counts: the first also grows the
// database's page cache.
void BM_MemoryPerPointOfALoadedDocument(benchmark::State& state) {
  LargeStrokeDocument::instance();
  double unused = 0;
  double perPoint = 0;
  for (auto _ : state) {
    const qint64 before = heapInUse();
    DrawPathList strokes = loadThroughTheRepository(state, unused);
    // Taken while strokes is still alive, so the difference is what the list keeps, without the
    // temporaries already freed by the load.
    perPoint = double(heapInUse() - before) / (double(kStrokes) * LargeStrokeDocument::pointsPerStroke);
    benchmark::DoNotOptimize(strokes);
  }
  state.counters["bytesPerPoint"] = perPoint;
  // Three doubles are 24 bytes, so 36 bytes per point would report 1.5.
  state.counters["ofRawPoints"] = perPoint / (3 * sizeof(double));
}

// Reads every row and copies each text column. The two cases differ only in decodePoints, so the
// gap between them is the cost of parsing the points.
void plainRead(benchmark::State& state, bool decodePoints) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(LargeStrokeDocument::instance().databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM DrawPaths WHERE studySetId = ? AND filePathName = ? "
                       "ORDER BY creationTime ASC, id ASC",
                       -1, &statement, nullptr);
    const QByteArray set = kSet.toUtf8();
    const QByteArray document = kDocument.toUtf8();
    // SQLITE_STATIC leaves the bytes where they are, so set and document have to outlive the
    // statement. Both last until the end of the iteration, after the finalize.
    sqlite3_bind_text(statement, 1, set.constData(), int(set.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, document.constData(), int(document.size()), SQLITE_STATIC);
    std::size_t rows = 0;
    std::size_t points = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        // Numbers, blobs and nulls are passed over, so this read does less per row than building a
        // full stroke.
        if (sqlite3_column_type(statement, c) != SQLITE_TEXT) continue;
        std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                         std::size_t(sqlite3_column_bytes(statement, c)));
        if (decodePoints && std::string_view(sqlite3_column_name(statement, c)) == "points") {
          points += DrawPointText::decode(text).size();
        }
        benchmark::DoNotOptimize(text);
      }
      ++rows;
    }
    sqlite3_finalize(statement);
    if (rows != std::size_t(kStrokes)) state.SkipWithError("the plain read missed rows");
    benchmark::DoNotOptimize(points);
  }
  sqlite3_close(db);
}

void BM_LoadDocumentPlainSqlite(benchmark::State& state) { plainRead(state, false); }
void BM_LoadDocumentPlainSqliteWithPointParsing(benchmark::State& state) { plainRead(state, true); }

// Loads the document once, then saves the same strokes again and again, applying change to the
// result of the round before. Building the lists is part of the wall time but happens before the
// monitor starts, so it does not show in maxStallMs.
void saveMany(benchmark::State& state, bool perRow, const std::function<DrawPath(const DrawPath&, int)>& change) {
  LargeStrokeDocument::instance();
  double unused = 0;
  DrawPathList loaded = loadThroughTheRepository(state, unused);
  loaded.resize(kMovedStrokes);
  // Set for both values of perRow and before the first save, so each case states its own choice
  // instead of relying on a default.
  DrawPathRepos::overrideUpdateFromSupport(await(DBHelper::instance().database()), !perRow);
  DrawPathRepos repos;
  double longestStall = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    DrawPathsById previous;
    DrawPathList changed;
    for (const auto& stroke : loaded) {
      // previous shares the old strokes while changed gets new objects, so the old values stay
      // intact beside the new ones for the repository.
      previous.insert(stroke->id, stroke);
      changed.push_back(std::make_shared<DrawPath>(change(*stroke, round)));
    }
    StallMonitor stalls;
    if (!await(repos.updateBatchAsync(changed, previous))) state.SkipWithError("the save failed");
    longestStall = std::max(longestStall, stalls.longestMs());
    // What was just saved becomes the next round's previous state. Without this, previous would
    // describe rows as they were before the first save.
    loaded = changed;
  }
  state.counters["maxStallMs"] = longestStall;
}

// The offsets add up over the rounds: a stroke at x = 10 goes to 11.5, then 13. The round in the
// time stamp makes that differ each time too.
DrawPath moved(const DrawPath& stroke, int round) {
  return stroke.copyWith({.offsetXOfPage = stroke.offsetXOfPage + 1.5,
                          .offsetYOfPage = stroke.offsetYOfPage - 0.5,
                          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + round)});
}

DrawPath recoloured(const DrawPath& stroke, int round) {
  // The round fills the low colour bits under a full alpha byte: round 5 gives 0xFF000005. Each
  // save therefore writes a colour the previous round did not.
  return stroke.copyWith({.color = QRgb(0xFF000000u | unsigned(round)),
                          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + round)});
}

void BM_UpdateBatchMove1000(benchmark::State& state) { saveMany(state, false, moved); }
void BM_UpdateBatchRecolour1000UpdateFrom(benchmark::State& state) { saveMany(state, false, recoloured); }
void BM_UpdateBatchRecolour1000PerRow(benchmark::State& state) { saveMany(state, true, recoloured); }

// New strokes of the document, named after the case and the round so that
// each round adds rows of its own.
DrawPathList newStrokes(const QString& name, int round, int count) {
  DrawPathList strokes;
  strokes.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    auto stroke = LargeStrokeDocument::makeStroke(i);
    // Round 2 of the paste case prefixes each id with "paste-2-", which keeps it apart from the
    // document's own strokes and from the erase case.
    stroke->id = QStringLiteral("%1-%2-").arg(name).arg(round) + stroke->id;
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

// Each round deletes strokes from the end of stored and inserts new ones in the same call. The
// inserted strokes are not added to stored, so later rounds delete only strokes made here by
// makeStroke. The list must hold at least deletedPerRound times the iterations: 200 times 10 is
// 2,000 for the erase case.
void replaceMany(benchmark::State& state, const QString& name, int deletedPerRound, int insertedPerRound) {
  LargeStrokeDocument::instance();
  DrawPathRepos repos;
  DrawPathList stored;
  for (int i = 0; i < kStrokes; ++i) stored.push_back(LargeStrokeDocument::makeStroke(i));
  double longestStall = 0;
  int round = 0;
  for (auto _ : state) {
    // Preparing the lists is kept out of the time, so only the repository call and the monitor
    // around it are measured.
    state.PauseTiming();
    ++round;
    // Copied before the resize below drops these entries. With deletedPerRound at 0 the range is
    // empty and the resize changes nothing.
    const DrawPathList deleted(stored.end() - deletedPerRound, stored.end());
    stored.resize(stored.size() - std::size_t(deletedPerRound));
    const DrawPathList inserted = newStrokes(name, round, insertedPerRound);
    state.ResumeTiming();
    StallMonitor stalls;
    if (!await(repos.replaceBatchAsync(deleted, inserted)).committed) state.SkipWithError("the write failed");
    longestStall = std::max(longestStall, stalls.longestMs());
  }
  state.counters["maxStallMs"] = longestStall;
}

void BM_ReplaceBatchPaste2000(benchmark::State& state) { replaceMany(state, QStringLiteral("paste"), 0, 2000); }
void BM_ReplaceBatchErase200Into400(benchmark::State& state) { replaceMany(state, QStringLiteral("erase"), 200, 400); }

// Benchmarks run in the order they are registered. The load and update cases expect exactly
// kStrokes rows, so they come before the replace cases, which change the number: ten paste rounds
// add 20,000 strokes and ten erase rounds a net 2,000.
BENCHMARK(BM_LoadDocumentThroughRepository)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MemoryPerPointOfALoadedDocument)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LoadDocumentPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadDocumentPlainSqliteWithPointParsing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UpdateBatchMove1000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_UpdateBatchRecolour1000UpdateFrom)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_UpdateBatchRecolour1000PerRow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ReplaceBatchPaste2000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ReplaceBatchErase200Into400)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
