// Opening a note.db of version 10 that holds 20,000 strokes of 2,000 points
// on an infinite canvas, whose points the upgrade converts to millimetres,
// beside the same rows read and converted with the plain JSON parser, with
// no nesting limit, in the same run.
#include "../tests/app/database/legacy_database_file.h"
#include "bench_targets.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "folira/drawpath/draw_point_text.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kStrokes = 20000;
constexpr int kPointsPerStroke = 2000;
constexpr int kOldVersion = 10;
constexpr double kUpgradeSecondsTarget = 10.0;
constexpr double kOverPlainConversionTarget = 1.5;
constexpr double kMillimetresPerPoint = 25.4 / 72.0;

std::string pointsOf(int stroke) {
  std::vector<double> samples;
  samples.reserve(3 * kPointsPerStroke);
  for (int i = 0; i < kPointsPerStroke; ++i) {
    samples.push_back(i * 0.731 + std::sin(stroke + i) * 0.01);
    samples.push_back(i * 0.217 + std::cos(stroke * 0.5 + i));
    samples.push_back(0.3 + (i % 7) * 0.1);
  }
  return DrawPointText::encodeSamples(samples);
}

void check(int result, int expected, const char* what) {
  if (result != expected) qFatal("could not write the benchmark file: %s", what);
}

void insertStrokes(sqlite3* db) {
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, "
                           "pathType, color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, "
                           "offsetYOfPage, width, height, creationTime, lastUpdateTime) "
                           "VALUES (?, 'set', 'canvas.icv', 'layer', 1, 0, 0, 4280295456, 2.0, 255, ?, 2, ?, ?, "
                           "1461.0, 434.0, ?, ?)",
                           -1, &insert, nullptr),
        SQLITE_OK, "prepare");
  for (int stroke = 0; stroke < kStrokes; ++stroke) {
    const std::string id = "stroke-" + std::to_string(stroke);
    const std::string points = pointsOf(stroke);
    sqlite3_bind_text(insert, 1, id.c_str(), int(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, points.c_str(), int(points.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, 10.0 + stroke % 500);
    sqlite3_bind_double(insert, 4, 20.0 + stroke % 700);
    sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + stroke);
    sqlite3_bind_int64(insert, 6, 1'700'000'000'000 + stroke);
    check(sqlite3_step(insert), SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

// The file as the old release left it, written once per process; every
// upgrade works on a copy of it.
class VersionTenFile {
 public:
  static const VersionTenFile& instance() {
    static const VersionTenFile file;
    return file;
  }
  QString path() const { return _dir.filePath(QStringLiteral("template.db")); }

 private:
  VersionTenFile() {
    tk::test::LegacyDatabaseFile::create(path(), kOldVersion);
    sqlite3* db = nullptr;
    check(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK, "open");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK, "begin");
    insertStrokes(db);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
    sqlite3_close(db);
  }
  QTemporaryDir _dir;
};

// The conversion's JSON work on every stroke of the file, with the plain
// parser: read, parse, scale x and y, write back as text.
double plainConversionSeconds() {
  QElapsedTimer clock;
  clock.start();
  sqlite3* db = nullptr;
  sqlite3_open_v2(VersionTenFile::instance().path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT points FROM DrawPaths WHERE positionType = 2 ORDER BY rowid", -1, &select, nullptr);
  std::size_t written = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                std::size_t(sqlite3_column_bytes(select, 0)));
    tk::Json points = tk::Json::parse(text);
    for (tk::Json& point : points) {
      for (const char* key : {"x", "y"}) point[key] = point[key].get<double>() * kMillimetresPerPoint;
    }
    written += points.dump().size();
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  benchmark::DoNotOptimize(written);
  return clock.nsecsElapsed() / 1e9;
}

qint64 convertedStrokes(tk::SqliteWorker& database) {
  const auto rows = QCoro::waitFor(
      database.query(QStringLiteral("SELECT count(*) AS n FROM DrawPaths WHERE coordinateUnitVersion = 1")));
  return tk::json::integerAt(rows.front(), "n");
}

void BM_UpgradeVersionTenFileOfLongCanvasStrokes(benchmark::State& state) {
  VersionTenFile::instance();
  double upgradeSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dataDir;
    QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), dataDir.path());
    if (!QFile::copy(VersionTenFile::instance().path(), dataDir.filePath(QStringLiteral("note.db")))) {
      state.SkipWithError("could not copy the old file");
      break;
    }
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    const auto database = QCoro::waitFor(DBHelper::instance().database());
    upgradeSeconds = clock.nsecsElapsed() / 1e9;
    state.PauseTiming();
    if (convertedStrokes(*database) != kStrokes) state.SkipWithError("the upgrade left strokes unconverted");
    QCoro::waitFor(DBHelper::instance().close());
    state.ResumeTiming();
  }
  const double plainSeconds = plainConversionSeconds();
  BenchTargets targets(state);
  targets.report("upgradeSeconds", upgradeSeconds, kUpgradeSecondsTarget);
  state.counters["plainConversionSeconds"] = plainSeconds;
  targets.report("upgradeOverPlainConversion", upgradeSeconds / plainSeconds, kOverPlainConversionTarget);
}
BENCHMARK(BM_UpgradeVersionTenFileOfLongCanvasStrokes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
