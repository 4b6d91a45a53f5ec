// The sync journal and push at scale: stroke upserts recorded, journaled
// and pushed to the loopback server, the push body of one batch, and the
// staging of a large document file against sha256sum and cp.
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "controllers/auth_controller.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "middlewares/local_storage.h"
#include "services/sync/deferred_sync_queue.h"
#include "services/sync/file_digest_cache.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_timing.h"
#include "support/fake_server.h"
#include "toolkit/di/container.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <optional>

namespace {

// Strokes recorded, journaled and pushed in a single run of the first benchmark below.
constexpr int kStrokes = 10000;

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// The longest gap between ticks of a 5 ms timer on the event loop.
class StallMeter {
 public:
  // A tick can come only when the event loop is free, so work that blocks it for 40 ms shows as a
  // gap of at least 40. An idle loop reads about 5, not 0. A gap still open when longestMs is read
  // isn't counted, because it is the next tick that records it.
  StallMeter() {
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      _longest = std::max(_longest, _sinceTick.restart());
    });
    _sinceTick.start();
    _timer.start();
  }
  qint64 longestMs() const { return _longest; }
  // Leaves out a pause that is the benchmark's own (recording, starting the server).
  void skipPause() { _sinceTick.restart(); }

 private:
  QTimer _timer;
  QElapsedTimer _sinceTick;
  qint64 _longest = 0;
};

// One row of 120 points, with the points dumped to a string inside the row. The push benchmark
// hands the row over as it is; the body benchmark dumps it again as a change payload.
tk::Json strokeRow(const QString& id, const QString& studySetId) {
  tk::Json points = tk::Json::array();
  for (int i = 0; i < 120; ++i) points.push_back({{"x", i * 1.5}, {"y", i * 0.5}, {"p", 0.5}});
  return {{"id", id.toStdString()}, {"studySetId", studySetId.toStdString()}, {"points", points.dump()}};
}

// A study set that is already linked to the cloud, with no server at first. Call startServer
// before signIn: signIn uses the server and needs the transport to point at it.
struct PushWorld {
  QTemporaryDir data;
  // Started once the journal is written: the server ends itself after a
  // minute without requests.
  std::optional<tk::test::FakeServer> server;
  QString studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString setDir;

  void startServer() {
    server.emplace();
    HttpClient::useServerTransport({.baseUrl = QUrl(server->base()), .extraCaFile = server->caFile()});
  }
  void signIn() {
    auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
    await(auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000"));
    // Binds the same id that the settings row holds as cloudStudySetId, for this account and this
    // device, so the two sides agree on which cloud copy the push is for. It comes last because
    // the device id is awaited from local storage.
    server->bindCloudCopy("13800138000", studySetId, await(LocalStorage::ensureDeviceIdAsync()));
  }

  PushWorld() {
    // Set before the database is first asked for, so the data folder is in place when it opens.
    QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
    setDir = QDir(data.path()).filePath("study_sets/" + studySetId);
    QDir().mkpath(setDir);
    auto database = await(DBHelper::instance().database());
    await(database->execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                            "VALUES (?, 'bench', ?, '', '[]', 0, 0)",
                            {studySetId.toStdString(), setDir.toStdString()}));
    await(database->execute("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                            "lastSyncStatus) VALUES (?, 1, 0, ?, 'synced')",
                            {studySetId.toStdString(), studySetId.toStdString()}));
  }
  // The sync service and the database helper are shared by the whole process and outlive this
  // world. The service is reset first and the database closed last, all before the members, server
  // and data folder included, are destroyed.
  ~PushWorld() {
    StudySetSyncService::instance()._beginExclusiveSyncReset(studySetId);
    tk::Container::instance().remove<AuthController>(true);
    QCoro::waitFor(DBHelper::instance().close());
  }
};

// Measures two stretches and adds them: recording plus journaling, then the push. Starting the
// server and signing in lie between them and are in neither.
void BM_RecordAndPushStrokes(benchmark::State& state) {
  for (auto _ : state) {
    PushWorld world;
    SyncTiming::current().drainSpacing = std::chrono::milliseconds(0);
    // The push measured is the drain below, not an automatic one that would
    // start while the server starts and take its place.
    SyncTiming::current().autoFlushDelay = std::chrono::hours(1);
    auto queue = std::make_shared<DeferredSyncQueue>(StudySetSyncService::shared());
    // The sink is global, so the old one is kept and put back at the end, as are the default
    // timings. It must be set before the first recording, or the changes would miss this queue.
    const auto previous = SyncChangeRecorder::setSink(queue);
    std::vector<std::pair<QString, tk::Json>> rows;
    for (int i = 0; i < kStrokes; ++i) {
      const QString id = QStringLiteral("stroke-%1").arg(i);
      // Rows are built before the timer starts, since making the JSON isn't part of recording.
      rows.emplace_back(id, strokeRow(id, world.studySetId));
    }
    StallMeter stalls;
    QElapsedTimer whole;
    whole.start();
    // Handed over as a repository hands over the row map it wrote.
    for (auto& [id, row] : rows) {
      SyncChangeRecorder::recordUpsertAsync(id, "ReviewRecord", std::move(row), world.studySetId);
    }
    const qint64 recordMs = whole.elapsed();
    // Ten thousand calls in one loop are this benchmark's own stall (a
    // user's edits arrive spread out); record_ms reports what they cost.
    stalls.skipPause();
    await(queue->flushWithinAsync(std::chrono::minutes(2)));
    // Counted from the same start as record_ms and so contains it: 300 ms of recording and 2,000
    // ms here mean 1,700 ms of flushing. Don't add the two.
    const qint64 journalMs = whole.elapsed();
    world.startServer();
    stalls.skipPause();
    world.signIn();
    // Restarted after the sign-in, so total_ms leaves it out. The stall meter was reset before the
    // sign-in, so a stall during it does count towards longest_stall_ms.
    whole.restart();
    const bool synced = await(StudySetSyncService::instance().flushPendingChangesAsync(world.studySetId, true));
    const qint64 pushMs = whole.elapsed();
    // For example, 2,000 ms to journal and 5,000 ms to push give 7,000, under the target of
    // 20,000.
    const double totalMs = static_cast<double>(journalMs + pushMs);
    SyncChangeRecorder::setSink(previous);
    SyncTiming::current() = SyncTiming();

    BenchTargets targets(state);
    state.counters["record_ms"] = static_cast<double>(recordMs);
    state.counters["journal_ms"] = static_cast<double>(journalMs);
    state.counters["push_ms"] = static_cast<double>(pushMs);
    state.counters["synced"] = synced ? 1 : 0;
    targets.report("total_ms", totalMs, 20000);
    targets.report("longest_stall_ms", static_cast<double>(stalls.longestMs()), 50);
  }
}
BENCHMARK(BM_RecordAndPushStrokes)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times turning 500 changes into one request body, both the toJson calls and the dump. The changes
// are made once beforehand, and the slowest of the five rounds is judged, so one slow round is
// enough to miss the target.
void BM_PushBodyOfOneBatch(benchmark::State& state) {
  std::vector<SyncChangePayload> changes;
  for (int i = 0; i < 500; ++i) {
    const QString id = QStringLiteral("stroke-%1").arg(i);
    // Filled by position, so the order must follow the fields of SyncChangePayload; the id is used
    // for two of them.
    changes.push_back({id, "ReviewRecord", id, "upsert", 0, 1, 2,
                       QString::fromStdString(strokeRow(id, "set").dump())});
  }
  double longest = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    tk::Json list = tk::Json::array();
    for (const auto& change : changes) list.push_back(change.toJson());
    const std::string body = list.dump();
    // The body is never sent, so this stops the compiler from discarding the work.
    benchmark::DoNotOptimize(body.data());
    longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  BenchTargets targets(state);
  targets.report("serialise_ms", longest, 100);
}
BENCHMARK(BM_PushBodyOfOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sets our digest and copy against sha256sum and cp on the same 200 MiB file, in the same order:
// read to hash, then copy.
void BM_StageLargeDocument(benchmark::State& state) {
  QTemporaryDir dir;
  const QString source = dir.filePath("large.pdf");
  {
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, '\0');
    // 31 is odd, so the bytes run through all 256 values before repeating, instead of one value
    // throughout; index 9 gives 279, stored as 23. The inner scope closes the file, flushing its
    // last bytes before it is hashed.
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (int i = 0; i < 200; ++i) file.write(block);
  }
  const double megabytes = 200;
  for (auto _ : state) {
    StallMeter stalls;
    QElapsedTimer timer;
    timer.start();
    await(FileDigestCache::digestOfAsync(source));
    await(FileDigestCache::copyFileAsync(source, dir.filePath("ours.pdf")));
    const double oursSeconds = static_cast<double>(timer.elapsed()) / 1000.0;
    timer.restart();
    // These calls block without running the event loop, and no tick follows before longestMs is
    // read, so the tools' time doesn't enter our stall figure.
    QProcess::execute("sha256sum", {source});
    QProcess::execute("cp", {source, dir.filePath("tools.pdf")});
    const double toolsSeconds = static_cast<double>(timer.elapsed()) / 1000.0;
    BenchTargets targets(state);
    // 200 blocks of 1 MiB in 0.5 s would show as 400.
    state.counters["ours_MBps"] = megabytes / oursSeconds;
    state.counters["tools_MBps"] = megabytes / toolsSeconds;
    targets.report("time_vs_tools", oursSeconds / toolsSeconds, 2.0);
    targets.report("longest_stall_ms", static_cast<double>(stalls.longestMs()), 50);
  }
}
BENCHMARK(BM_StageLargeDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
