// A study set rebuilt from its cloud snapshot: 50,000 objects, 500 of them
// pictures whose files come from the loopback server. The apply alone
// (files fetched, rows written in one transaction and recorded) and the
// whole rebuild a pull asks for, each with its time, peak memory and the
// longest stall of the UI loop.
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "controllers/auth_controller.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "middlewares/local_storage.h"
#include "process_memory.h"
#include "api/sync_api.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_remote_apply_service.h"
#include "api/models/sync_protocol.h"
#include "stall_monitor.h"
#include "support/fake_server.h"
#include "toolkit/di/container.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// The pictures are part of the 50,000, which leaves 49,500 strokes. Their files come to 500 times
// 64 KiB, or 31.25 MiB, and the changes are seeded in 20 requests of 2,500.
constexpr int kObjects = 50000;
constexpr int kPictures = 500;
constexpr int kPictureBytes = 64 * 1024;
constexpr int kSeedChunk = 2500;

// Runs a nested event loop until the task ends, so timers and network replies are still handled
// while the caller waits.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// The 40 points run from (0, 0) to (58.5, 19.5). They go in as a JSON string, not as an array, so
// they are encoded a second time when the whole payload is dumped.
tk::Json strokePayload(const QString& id, const QString& studySetId) {
  tk::Json points = tk::Json::array();
  for (int i = 0; i < 40; ++i) points.push_back({{"x", i * 1.5}, {"y", i * 0.5}, {"p", 0.5}});
  return {{"id", id.toStdString()}, {"studySetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"},
          {"layerId", "layer"}, {"pageNumber", 0}, {"brushType", 0}, {"pathType", 0}, {"color", 0},
          {"baseStrokeWidth", 2.0}, {"opacity", 255}, {"points", points.dump()}, {"positionType", 0},
          {"offsetXOfPage", 10.0}, {"offsetYOfPage", 20.0}, {"width", 90.0}, {"height", 30.0},
          {"creationTime", 1}, {"lastUpdateTime", 1}};
}

// The data field stays empty: the picture's file is named by the blobRefs of the change that
// carries this payload.
tk::Json picturePayload(const QString& id, const QString& studySetId) {
  return {{"id", id.toStdString()}, {"studySetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"},
          {"layerId", "layer"}, {"pageNumber", 0}, {"type", 1}, {"data", ""}, {"positionType", 0},
          {"offsetX", 0.0}, {"offsetY", 0.0}, {"radian", 0.0}, {"width", 100.0}, {"height", 100.0},
          {"creationTime", 1}, {"lastUpdateTime", 1}};
}

// The payload travels as text inside the change. Its schema version is looked up by object type,
// so the seeded changes follow the version the program is built with.
tk::Json wireChange(const QString& type, const QString& id, const tk::Json& payload, tk::Json blobRefs) {
  return {{"objectType", type.toStdString()}, {"objectId", id.toStdString()}, {"operation", "upsert"},
          {"deviceId", "device-b"}, {"payloadSchemaVersion", payloadSchemaVersionForObjectType(type)},
          {"payloadJson", payload.dump()}, {"blobRefs", std::move(blobRefs)}};
}

// An account, a server and an empty local study set whose cloud copy is full. The constructor's
// order matters: data folder and transport are set before the sign-in and the first use of the
// database. The members are destroyed after the destructor's body, so the database is closed
// before the temporary folder is removed.
struct BootstrapWorld {
  QTemporaryDir data;
  tk::test::FakeServer server;
  QString studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);

  BootstrapWorld() {
    QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
    HttpClient::useServerTransport({.baseUrl = QUrl(server.base()), .extraCaFile = server.caFile()});
    auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
    await(auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000"));
    // Account and device id have to be those of the sign-in above, since the copy is bound to them
    // on the server.
    server.bindCloudCopy("13800138000", studySetId, await(LocalStorage::ensureDeviceIdAsync()));
    const QString setDir = QDir(data.path()).filePath("study_sets/" + studySetId);
    QDir().mkpath(setDir);
    auto database = await(DBHelper::instance().database());
    await(database->execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                            "VALUES (?, 'bench', ?, '', '[]', 0, 0)",
                            {studySetId.toStdString(), setDir.toStdString()}));
    // The set is entered as already synced, with the same id locally and in the cloud, so one id
    // serves for both the server's seed and the local row counts.
    await(database->execute("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, "
                            "lastSyncStatus) VALUES (?, 1, 0, ?, 'synced')",
                            {studySetId.toStdString(), studySetId.toStdString()}));
    seedSnapshot();
    // Asked for only once the snapshot is seeded in full.
    server.control("syncKnobs", {{studySetId.toStdString(), {{"needBootstrap", true}}}});
  }
  // Takes down the process-wide state that the members do not own, so that another world can be
  // set up in the same process: sync work first, then the controller, and the database last.
  ~BootstrapWorld() {
    StudySetSyncService::instance()._beginExclusiveSyncReset(studySetId);
    tk::Container::instance().remove<AuthController>(true);
    QCoro::waitFor(DBHelper::instance().close());
  }

  // The blobs are seeded first because each picture's change quotes the id and sha256 from the
  // server's answer. Picture i takes entry i, which relies on the answer keeping the order of the
  // request.
  void seedSnapshot() {
    tk::Json blobs = tk::Json::array();
    for (int i = 0; i < kPictures; ++i) {
      blobs.push_back({{"blobId", QStringLiteral("blob-%1").arg(i).toStdString()}, {"size", kPictureBytes}});
    }
    const tk::Json seeded = server.control("blobObjects", blobs);
    tk::Json changes = tk::Json::array();
    for (int i = 0; i < kObjects; ++i) {
      if (i < kPictures) {
        const QString id = QStringLiteral("picture-%1").arg(i);
        changes.push_back(wireChange("TextOrPictureInfo", id, picturePayload(id, studySetId),
                                     tk::Json::array({{{"blobId", seeded[i]["blobId"]},
                                                       {"usage", "draw_object_picture"},
                                                       {"mimeType", "image/png"},
                                                       {"sha256", seeded[i]["sha256"]}}})));
      } else {
        // The index runs on from the pictures, so the first stroke is stroke-500.
        const QString id = QStringLiteral("stroke-%1").arg(i);
        changes.push_back(wireChange("DrawPath", id, strokePayload(id, studySetId), tk::Json::array()));
      }
      // The second condition sends a last, shorter chunk when the total is no multiple of the
      // chunk size: 51,000 objects would end with one of 1,000.
      if (changes.size() == kSeedChunk || i == kObjects - 1) {
        server.control("syncChanges", {{"studySetId", studySetId.toStdString()}, {"changes", changes}});
        changes = tk::Json::array();
      }
    }
  }

  // A table name cannot be bound as a parameter, so it is put into the text of the query; pass
  // only fixed names. The set's id is bound.
  qint64 rowsOf(const char* table) {
    auto database = await(DBHelper::instance().database());
    const auto rows = await(database->query(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE studySetId = ?").arg(table),
                                            {studySetId.toStdString()}));
    return rows.at(0)["n"].get<qint64>();
  }
};

// The peak is that of the whole process; the growth is that peak less the resident memory just
// before the work.
struct Measured {
  double seconds = 0;
  double peakKb = 0;
  double growthKb = 0;
  double stallMs = 0;
  double stallCpuMs = 0;
};

// Resets the peak before reading the starting size, so that memory used by the seeding does not
// pass for the work's own peak. The work has to run on the calling thread and wait through the
// event loop, as await does; a plain blocking wait would count as a stall.
template <typename Work>
Measured measure(Work&& work) {
  resetPeakMemory();
  const double before = double(statusKilobytes("VmRSS:"));
  StallMonitor stalls;
  QElapsedTimer timer;
  timer.start();
  work();
  // Initialisers run in the order written, so the time is taken before the memory figure is read.
  Measured figures{.seconds = double(timer.elapsed()) / 1000.0, .peakKb = double(statusKilobytes("VmHWM:"))};
  figures.growthKb = figures.peakKb - before;
  figures.stallMs = stalls.longestMs();
  figures.stallCpuMs = stalls.longestCpuMs();
  return figures;
}

// The rows are counted after the measurement, so the queries cost it nothing. A complete rebuild
// shows 49,500 strokes and 500 pictures; smaller counts mean the other figures describe less work.
void report(benchmark::State& state, BootstrapWorld& world, const Measured& figures) {
  BenchTargets targets(state);
  state.counters["strokes"] = double(world.rowsOf("DrawPaths"));
  state.counters["pictures"] = double(world.rowsOf("TextOrPictureInfos"));
  state.counters["seconds"] = figures.seconds;
  state.counters["peak_rss_mb"] = figures.peakKb / 1024.0;
  state.counters["peak_rss_growth_mb"] = figures.growthKb / 1024.0;
  state.counters["longest_stall_cpu_ms"] = figures.stallCpuMs;
  targets.report("longest_stall_ms", figures.stallMs, 100);
}

// The snapshot as the server sent it, written: files, rows and revisions.
void BM_BootstrapApply(benchmark::State& state) {
  for (auto _ : state) {
    // The world is set up inside the benchmark's loop, so the framework's own time includes the
    // seeding. The seconds counter covers only the measured work.
    BootstrapWorld world;
    const QString deviceId = await(LocalStorage::ensureDeviceIdAsync());
    // Fetched before the measurement starts, so the request is not timed and the decoded objects
    // already count in the starting memory. They are then moved into the apply, so a snapshot
    // serves one run only.
    BootstrapStudySetResult snapshot = await(SyncApi::bootstrapStudySetAsync(deviceId, world.studySetId));
    SyncRemoteApplyService service;
    const Measured figures = measure([&] {
      await(service.applyChangesAsync(world.studySetId, std::move(snapshot.objects),
                                      {.applyAsSnapshot = true, .replaceMissing = true}));
    });
    report(state, world, figures);
  }
}
BENCHMARK(BM_BootstrapApply)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole rebuild a pull asks for, the snapshot's request included.
void BM_BootstrapPull(benchmark::State& state) {
  for (auto _ : state) {
    BootstrapWorld world;
    await(LocalStorage::ensureDeviceIdAsync());
    // Set inside the measured work and reported as a counter: 0 means the pull did not rebuild the
    // set, and its figures are then not those of a bootstrap.
    bool bootstrapped = false;
    const Measured figures = measure([&] {
      bootstrapped = await(StudySetSyncService::instance().pullBeforeOpenAsync(world.studySetId)).bootstrapped;
    });
    state.counters["bootstrapped"] = bootstrapped ? 1 : 0;
    report(state, world, figures);
  }
}
BENCHMARK(BM_BootstrapPull)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
