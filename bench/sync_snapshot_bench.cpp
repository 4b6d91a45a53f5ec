// The initial snapshot of a large study set: every stroke and card row
// journaled, strokes in pages, with the event loop's longest stall; and a
// large document, whose file is hashed and copied into staging.
#include "bench_targets.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "services/sync/study_set_sync_service.h"
#include "stall_monitor.h"
#include "base/app_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <utility>

namespace {

// The snapshot benchmark's set is these 50,000 strokes and 5,000 cards, 55,000 rows in all.
// kRowsPerInsert concerns just the setup: it limits how many stroke statements pile up in memory
// before they are written.
constexpr int kStrokes = 50000;
constexpr int kCards = 5000;
constexpr int kPointsPerStroke = 120;
constexpr std::size_t kRowsPerInsert = 5000;

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Dumped once and bound to all the stroke rows, so strokes differ in their id alone.
std::string strokePoints() {
  tk::Json points = tk::Json::array();
  for (int i = 0; i < kPointsPerStroke; ++i) points.push_back({{"x", i * 1.5}, {"y", i * 0.5}, {"p", 0.5}});
  return points.dump();
}

// A study set written straight into the database, with sync switched on in its settings and no
// server, as the snapshot itself is what gets timed. The default sizes make the large set; (0, 0)
// leaves just the set and its settings, ready for addDocument.
struct SnapshotWorld {
  QTemporaryDir data;
  QString studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);

  SnapshotWorld(int strokes = kStrokes, int cards = kCards) {
    QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
    const std::string id = studySetId.toStdString();
    auto database = await(DBHelper::instance().database());
    std::vector<tk::SqlStatement> rows;
    rows.push_back({"INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                    "VALUES (?, 'bench', '', '', '[]', 0, 0)",
                    {id}});
    rows.push_back({"INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                    "lastSyncStatus) VALUES (?, 1, 0, ?, 'syncing')",
                    {id, id}});
    const std::string points = strokePoints();
    for (int i = 0; i < strokes; ++i) {
      rows.push_back({"INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, "
                      "color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, "
                      "height, creationTime, lastUpdateTime) "
                      "VALUES (?, ?, 'a.pdf', 'layer', 1, 0, 0, 255, 1.0, 255, ?, 0, 0, 0, 1, 1, 0, 0)",
                      {"stroke-" + std::to_string(i), id, points}});
      // The set and settings rows count too, so the first batch holds them and 4,998 strokes.
      // std::exchange leaves an empty vector to go on filling, which a plain move wouldn't
      // promise.
      if (rows.size() == kRowsPerInsert) await(database->batch(std::exchange(rows, {})));
    }
    for (int i = 0; i < cards; ++i) {
      const std::string card = "card-" + std::to_string(i);
      rows.push_back({"INSERT INTO ReviewCards (id, groupId, studySetId, studyCardId, creationTime, updatedTime) "
                      "VALUES (?, 'group', ?, ?, 0, 0)",
                      {card, id, card}});
    }
    // Writes what is left. With the default sizes that is 2 strokes and 5,000 cards, as the card
    // loop doesn't write batches itself. With (0, 0) it is the set and its settings.
    await(database->batch(std::move(rows)));
  }
  // A document of the set whose file holds the bytes given.
  void addDocument(qint64 bytes) {
    // The constructor stores no folder for the set, so the real one is looked up here and saved in
    // StudySets.dir below; the document row then names its file relative to it.
    const QString folder = await(AppPaths::studySetDirectoryAsync(studySetId));
    QFile file(QDir(folder).filePath(QStringLiteral("big.pdf")));
    file.open(QIODevice::WriteOnly);
    const QByteArray chunk(1 << 20, 'x');
    // Writes whole 1 MiB chunks, so the size is rounded up: 1.5 MiB becomes 2 MiB, while the 256
    // MiB used below comes out exact.
    for (qint64 written = 0; written < bytes; written += chunk.size()) file.write(chunk);
    file.close();
    auto database = await(DBHelper::instance().database());
    await(database->execute("UPDATE StudySets SET dir = ? WHERE id = ?", {folder.toStdString(), studySetId.toStdString()}));
    await(database->execute("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, "
                            "position, kuotuLeft, kuotuRight) VALUES (?, 'big.pdf', 'big', 0, 0, '', 0, 0)",
                            {studySetId.toStdString()}));
  }
  // Same order as it must be for any world here: the shared service is reset while the database is
  // still open, and the database is closed before its folder is deleted.
  ~SnapshotWorld() {
    StudySetSyncService::instance()._beginExclusiveSyncReset(studySetId);
    QCoro::waitFor(DBHelper::instance().close());
  }
};

void BM_InitialSnapshotOfALargeSet(benchmark::State& state) {
  for (auto _ : state) {
    SnapshotWorld world;
    // Created after the world, so the inserts of the setup count neither as a stall nor as
    // snapshot time.
    StallMonitor stalls;
    QElapsedTimer timer;
    timer.start();
    await(StudySetSyncService::instance()._enqueueInitialStudySetSnapshotAsync(world.studySetId));
    const double elapsedMs = static_cast<double>(timer.elapsed());
    BenchTargets targets(state);
    state.counters["snapshot_ms"] = elapsedMs;
    // Strokes and cards over seconds: 55,000 rows in 11,000 ms give 5,000.
    state.counters["rows_per_s"] = (kStrokes + kCards) / (elapsedMs / 1000.0);
    targets.report("longest_stall_ms", stalls.longestMs(), 50);
    targets.report("longest_stall_cpu_ms", stalls.longestCpuMs(), 50);
  }
}
BENCHMARK(BM_InitialSnapshotOfALargeSet)->Unit(benchmark::kMillisecond)->Iterations(1);

// Uses a set without strokes or cards, so the time and the stalls come from the document's file
// rather than from journaling rows.
void BM_InitialSnapshotOfALargeDocument(benchmark::State& state) {
  constexpr qint64 kDocumentBytes = qint64(256) << 20;
  for (auto _ : state) {
    SnapshotWorld world(0, 0);
    world.addDocument(kDocumentBytes);
    StallMonitor stalls;
    QElapsedTimer timer;
    timer.start();
    await(StudySetSyncService::instance()._enqueueInitialStudySetSnapshotAsync(world.studySetId));
    const double elapsedMs = static_cast<double>(timer.elapsed());
    BenchTargets targets(state);
    state.counters["snapshot_ms"] = elapsedMs;
    // Bytes are turned into MiB and milliseconds into seconds: 256 MiB in 2,000 ms gives 128.
    state.counters["staged_mib_per_s"] = (kDocumentBytes / double(1 << 20)) / (elapsedMs / 1000.0);
    targets.report("longest_stall_ms", stalls.longestMs(), 50);
  }
}
BENCHMARK(BM_InitialSnapshotOfALargeDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
