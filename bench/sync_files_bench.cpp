// The files side of sync: 200 MB of blobs in 50 files fetched three at a
// time and verified, beside curl (three at a time) plus sha256sum of the
// same files; 100,000 old stroke payloads through the content ladder; and
// the start-up resource migration over 200 study sets with 10,000
// blob-cache rows.
#include "api/http/http_client.h"
#include "bench_targets.h"
#include "controllers/auth_controller.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "services/study_set_resource_migration_service.h"
#include "services/sync/sync_blob_download_service.h"
#include "services/sync/sync_payload_migration.h"
#include "support/fake_server.h"
#include "toolkit/di/container.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// These sizes fix the workloads: 50 blobs of 4 MiB make 200 MiB (209,715,200 bytes) per download
// run, and 10,000 cache rows over 200 study sets make 50 rows per set.
constexpr int kBlobs = 50;
constexpr int kBlobBytes = 4 * 1024 * 1024;
constexpr int kStrokeRows = 100000;
constexpr int kStudySets = 200;
constexpr int kBlobCacheRows = 10000;

// Drives a coroutine from plain code: waitFor runs an event loop until the task finishes and hands
// back its result, so timers and sockets are still served meanwhile. It binds to an rvalue, so
// pass a fresh call or a moved task.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

double secondsSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// Both sides of the comparison come from here: changes[i] and urls[i] name the same blob, so our
// downloader and curl fetch the same bytes. The destructor body runs before the members go, so the
// controller is removed while the server and the data folder still exist.
struct BlobWorld {
  QTemporaryDir data;
  tk::test::FakeServer server;
  std::vector<PulledSyncChange> changes;
  QStringList urls;

  BlobWorld() {
    QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
    // Has to come before the sign-in below, which must reach the fake server and accept its CA
    // file.
    HttpClient::useServerTransport({.baseUrl = QUrl(server.base()), .extraCaFile = server.caFile()});
    auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
    await(auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000"));
    for (int i = 0; i < kBlobs; ++i) {
      const QString blobId = QStringLiteral("blob-%1").arg(i);
      const tk::Json seeded = server.control("blobObjects", {{"blobId", blobId.toStdString()}, {"size", kBlobBytes}});
      PulledSyncChange change;
      change.studySetId = QStringLiteral("bench");
      change.objectType = QStringLiteral("TextOrPictureInfo");
      change.objectId = blobId;
      change.operation = QStringLiteral("upsert");
      change.payloadJson = QStringLiteral(R"({"id":"%1","type":1,"data":""})").arg(blobId);
      // The digest is the one the server gave when it made the blob, so verification compares the
      // download with what the server holds.
      change.blobRefs = {{{"blobId", blobId},
                          {"usage", "draw_object_picture"},
                          {"mimeType", "image/png"},
                          {"sha256", QString::fromStdString(seeded[0]["sha256"].get<std::string>())}}};
      changes.push_back(change);
      // The id fills both %2 places: blob-7 gives /obj/objects/blob-7?sig=blob-7 behind the
      // server's files base.
      urls << QStringLiteral("%1/obj/objects/%2?sig=%2").arg(server.base("files"), blobId);
    }
  }
  // The container outlives this world, and the next repetition puts in a controller of its own.
  ~BlobWorld() { tk::Container::instance().remove<AuthController>(true); }
};

// Times the reference: curl fetches all the files, and sha256sum starts once curl has ended, so
// the result is the sum of both, process start included. A tool that fails or runs over five
// minutes throws, since a ratio against half a reference would mean nothing.
double secondsOfCurlAndSha256sum(const QStringList& urls, const QString& folder) {
  QStringList arguments = {"-s", "--parallel", "--parallel-max", "3"};
  QStringList files;
  for (int i = 0; i < urls.size(); ++i) {
    files << QDir(folder).filePath(QStringLiteral("curl-%1").arg(i));
    // curl matches the first -o with the first URL, the second with the second, and so on, so the
    // pairs are added together.
    arguments << "-o" << files.last() << urls[i];
  }
  QElapsedTimer timer;
  timer.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), arguments);
  if (!curl.waitForFinished(300000) || curl.exitCode() != 0) throw std::runtime_error("curl failed");
  QProcess sha;
  sha.start(QStringLiteral("sha256sum"), files);
  if (!sha.waitForFinished(300000) || sha.exitCode() != 0) throw std::runtime_error("sha256sum failed");
  return secondsSince(timer);
}

// The benchmark's own time also covers the curl run, so read the counters instead: they come from
// separate timers around each side.
void BM_DownloadBlobsThreeAtATime(benchmark::State& state) {
  BlobWorld world;
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    // A new folder per round, so our downloader doesn't find files of an earlier one. The curl
    // files go into it too and are deleted with it.
    QTemporaryDir setDir;
    SyncBlobDownloadService service;
    QElapsedTimer timer;
    timer.start();
    await(service.materializeBatchAsync(world.changes, nullptr, setDir.path()));
    ours = secondsSince(timer);
    reference = secondsOfCurlAndSha256sum(world.urls, setDir.path());
  }
  BenchTargets targets(state);
  state.counters["ours_s"] = ours;
  state.counters["curl_sha256sum_s"] = reference;
  // A ratio, so a slower machine slows both sides: 3.0 s against 2.5 s gives 1.2, within the limit
  // of 1.5.
  targets.report("time_vs_curl_sha256sum", ours / reference, 1.5);
}
// One iteration per repetition, and three repetitions call the function three times, each with a
// new world and server.
BENCHMARK(BM_DownloadBlobsThreeAtATime)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Builds one payload of 60 points, x up to 88.5 and y up to 29.5, inside the 90 by 30 box. The
// points are dumped first and stored as a string, so they are JSON within JSON and must be parsed
// a second time. Even indexes get positionType 0 and odd ones 2: index 3 gives id s3 with 2.
QString oldStrokePayload(int index) {
  tk::Json points = tk::Json::array();
  for (int i = 0; i < 60; ++i) points.push_back({{"x", i * 1.5}, {"y", i * 0.5}, {"pressure", 0.5}});
  return tk::json::dump(tk::Json{{"id", QStringLiteral("s%1").arg(index).toStdString()},
                                 {"positionType", index % 2 == 0 ? 0 : 2},
                                 {"baseStrokeWidth", 2.0},
                                 {"offsetXOfPage", 10.0},
                                 {"offsetYOfPage", 20.0},
                                 {"width", 90.0},
                                 {"height", 30.0},
                                 {"points", points.dump()}});
}

void BM_MigrateOldStrokePayloads(benchmark::State& state) {
  std::vector<QString> payloads;
  payloads.reserve(kStrokeRows);
  // Built ahead of the loop, so that making the JSON isn't counted as migration.
  for (int i = 0; i < kStrokeRows; ++i) payloads.push_back(oldStrokePayload(i));
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (const auto& payload : payloads) {
      // Keeps the compiler from dropping a call whose result nobody reads.
      benchmark::DoNotOptimize(migrateSyncPayloadToCurrent(1, QStringLiteral("DrawPath"), QStringLiteral("upsert"), payload));
    }
    seconds = secondsSince(timer);
  }
  // Reported without a target: 4 s for the 100,000 rows would show as 25,000.
  state.counters["rows_per_s"] = kStrokeRows / seconds;
  state.counters["seconds"] = seconds;
}
BENCHMARK(BM_MigrateOldStrokePayloads)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A library in the old layout: one picture per study set under .sync, a row pointing at it, and
// the cache rows. The folder must outlive the open database, which is why the destructor body
// closes it before the data member is deleted.
struct LibraryWorld {
  QTemporaryDir data;

  LibraryWorld() {
    QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
    auto database = await(DBHelper::instance().database());
    std::vector<tk::SqlStatement> statements;
    QStringList ids;
    for (int set = 0; set < kStudySets; ++set) {
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      const QString dir = QDir(data.path()).filePath("study_sets/" + id);
      ids << id;
      QDir().mkpath(dir + "/.sync/draw_object_picture");
      QFile picture(dir + "/.sync/draw_object_picture/p.png");
      picture.open(QIODevice::WriteOnly);
      // The fill byte is the set's number, 0 to 199, so no two sets have the same picture bytes.
      picture.write(QByteArray(20000, char(set)));
      statements.push_back({"INSERT INTO StudySets (id, name, dir, creationTime, lastOpenTime) VALUES (?, 's', ?, 0, 0)",
                            {id.toStdString(), dir.toStdString()}});
      // The picture path is stored relative to the set's folder, while StudySets.dir above holds
      // the absolute one.
      statements.push_back({"INSERT INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, "
                            "data, positionType, offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime) "
                            "VALUES (?, ?, 'a.pdf', 'l', 0, 1, '.sync/draw_object_picture/p.png', 0, 0, 0, 0, 1, 1, 0, 0)",
                            {("pic-" + id).toStdString(), id.toStdString()}});
    }
    for (int row = 0; row < kBlobCacheRows; ++row) {
      // Rows go round the sets in turn: row 250 belongs to ids[50] and names b250.png. Just the
      // path is stored; no file is written for it here.
      const QString id = ids[row % kStudySets];
      const QString path = QDir(data.path()).filePath(
          QStringLiteral("study_sets/%1/resources/draw_object_picture/b%2.png").arg(id).arg(row));
      statements.push_back({"INSERT INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, updatedAt) "
                            "VALUES (?, ?, 'x', ?, 'uploaded', 0)",
                            {QStringLiteral("b%1").arg(row).toStdString(), id.toStdString(), path.toStdString()}});
    }
    // One batch of 10,400 statements: two for each of the 200 sets, then the cache rows.
    await(database->batch(std::move(statements)));
  }
  ~LibraryWorld() { QCoro::waitFor(DBHelper::instance().close()); }
};

// Runs the migration twice on one library: the first call meets the old layout, the second what
// the first left, as a later start would. Building the world falls outside the timer but inside
// the benchmark's own time, so the two targets are the figures to read.
void BM_StartupResourceMigration(benchmark::State& state) {
  double firstRun = 0;
  double laterRun = 0;
  for (auto _ : state) {
    LibraryWorld world;
    QElapsedTimer timer;
    timer.start();
    await(StudySetResourceMigrationService::migrateAllAsync());
    firstRun = secondsSince(timer);
    timer.restart();
    await(StudySetResourceMigrationService::migrateAllAsync());
    laterRun = secondsSince(timer);
  }
  BenchTargets targets(state);
  targets.report("first_run_moving_200_files_s", firstRun, 1.0);
  targets.report("later_run_s", laterRun, 1.0);
}
BENCHMARK(BM_StartupResourceMigration)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
