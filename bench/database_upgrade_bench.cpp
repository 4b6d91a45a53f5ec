// Opening a note.db of version 10 that holds 20,000 strokes of 2,000 points
// on an infinite canvas, whose points the upgrade converts to millimetres,
// beside the same rows converted and written back plainly, with the plain
// JSON parser and no nesting limit, in the same run.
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
#include <string>
#include <vector>

namespace {

// Together 40 million points: 20,000 rows, each with 2,000 points in one text. The benchmark also
// compares the number of converted rows with kStrokes, so a partial upgrade can't pass as a fast
// one.
constexpr int kStrokes = 20000;
constexpr int kPointsPerStroke = 2000;
constexpr int kOldVersion = 10;
constexpr double kUpgradeSecondsTarget = 10.0;
constexpr double kOverPlainConversionTarget = 1.5;
// A point is 1/72 of an inch and an inch is 25.4 mm, so one point is about 0.3528 mm and the
// stroke width of 1461.0 written below becomes about 515.4 mm.
constexpr double kMillimetresPerPoint = 25.4 / 72.0;

// Samples go in as flat triples, 6,000 numbers per stroke, the third running from 0.3 to 0.9. They
// depend on nothing but the stroke's number, so every run writes the same points.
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

// qFatal ends the process, so callers go on without handling errors, and no figure is reported
// from a half-written file.
void check(int result, int expected, const char* what) {
  if (result != expected) qFatal("could not write the benchmark file: %s", what);
}

// The caller owns the statement and must finalize it before closing the database. On a failure the
// SQL itself is the message.
sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK, sql);
  return statement;
}

// Expects an open transaction: the constructor below wraps the call in BEGIN and COMMIT, as
// otherwise each of the 20,000 inserts would be a transaction of its own.
void insertStrokes(sqlite3* db) {
  sqlite3_stmt* insert = prepared(db,
                                  "INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, "
                                  "brushType, pathType, color, baseStrokeWidth, opacity, points, positionType, "
                                  "offsetXOfPage, offsetYOfPage, width, height, creationTime, lastUpdateTime) "
                                  "VALUES (?, 'set', 'canvas.icv', 'layer', 1, 0, 0, 4280295456, 2.0, 255, ?, 2, ?, "
                                  "?, 1461.0, 434.0, ?, ?)");
  for (int stroke = 0; stroke < kStrokes; ++stroke) {
    const std::string id = "stroke-" + std::to_string(stroke);
    const std::string points = pointsOf(stroke);
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. That holds here
    // because id and points live until the end of the loop body, after the step that reads them.
    sqlite3_bind_text(insert, 1, id.c_str(), int(id.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, points.c_str(), int(points.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 3, 10.0 + stroke % 500);
    sqlite3_bind_double(insert, 4, 20.0 + stroke % 700);
    sqlite3_bind_int64(insert, 5, 1'700'000'000'000 + stroke);
    sqlite3_bind_int64(insert, 6, 1'700'000'000'000 + stroke);
    check(sqlite3_step(insert), SQLITE_DONE, "insert");
    // A statement must be reset before it can be bound and stepped again. Old bindings survive the
    // reset, so each round binds all six parameters anew.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

// The file as the old release left it, written once per process; every
// upgrade works on a copy of it.
class VersionTenFile {
 public:
  // Built on the first call and kept until the process ends, when its temporary directory goes
  // with it.
  static const VersionTenFile& instance() {
    static const VersionTenFile file;
    return file;
  }
  QString path() const { return _dir.filePath(QStringLiteral("template.db")); }

 private:
  // The rows are committed and the connection closed before instance() returns, so callers copy a
  // finished file that no connection is writing.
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

// The same conversion done plainly on a copy of the file: the strokes read
// 32 at a time by row id, their points parsed with the plain JSON parser
// (no nesting limit), x and y and the geometry scaled, and every row
// written back through one prepared statement, all in one transaction.
// Only the copy is not timed.
double plainConversionSeconds() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("plain.db"));
  // The first call of instance() may write the whole template, which is why the copy comes before
  // the clock starts.
  if (!QFile::copy(VersionTenFile::instance().path(), path)) qFatal("could not copy the old file");
  QElapsedTimer clock;
  clock.start();
  sqlite3* db = nullptr;
  check(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK, "open the copy");
  check(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK, "begin");
  // Pages by row id instead of OFFSET: after a page ending at row 32 the next one starts from the
  // first row above 32. The updates leave row ids alone, so no row is converted twice.
  sqlite3_stmt* select = prepared(db,
                                  "SELECT rowid, offsetXOfPage, offsetYOfPage, width, height, baseStrokeWidth, points "
                                  "FROM DrawPaths WHERE positionType = 2 AND rowid > ? ORDER BY rowid LIMIT 32");
  sqlite3_stmt* update = prepared(db,
                                  "UPDATE DrawPaths SET offsetXOfPage = ?, offsetYOfPage = ?, width = ?, height = ?, "
                                  "baseStrokeWidth = ?, points = ? WHERE rowid = ?");
  struct Row {
    sqlite3_int64 rowId;
    double geometry[5];
    std::string points;
  };
  sqlite3_int64 lastRowId = 0;
  for (;;) {
    std::vector<Row> page;
    sqlite3_bind_int64(select, 1, lastRowId);
    // The page is read into memory and the select reset before any row is written, so no read is
    // in progress on the table while it changes.
    while (sqlite3_step(select) == SQLITE_ROW) {
      Row row{sqlite3_column_int64(select, 0), {}, {}};
      for (int column = 0; column < 5; ++column) row.geometry[column] = sqlite3_column_double(select, column + 1);
      // SQLite's text pointer is valid only until the next step, so the bytes are copied. The text
      // is asked for before its length, which makes the length count the UTF-8 bytes.
      row.points.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 6)),
                        std::size_t(sqlite3_column_bytes(select, 6)));
      page.push_back(std::move(row));
    }
    sqlite3_reset(select);
    if (page.empty()) break;
    for (Row& row : page) {
      tk::Json points = tk::Json::parse(row.points);
      for (tk::Json& point : points) {
        // Just x and y are lengths; the other values of a point are written back as they were.
        for (const char* key : {"x", "y"}) point[key] = point[key].get<double>() * kMillimetresPerPoint;
      }
      const std::string text = points.dump();
      // Relies on both statements naming the five geometry columns in the same order: select
      // columns 1 to 5 go to update parameters 1 to 5.
      for (int column = 0; column < 5; ++column) {
        sqlite3_bind_double(update, column + 1, row.geometry[column] * kMillimetresPerPoint);
      }
      sqlite3_bind_text(update, 6, text.c_str(), int(text.size()), SQLITE_STATIC);
      sqlite3_bind_int64(update, 7, row.rowId);
      check(sqlite3_step(update), SQLITE_DONE, "write a row");
      sqlite3_reset(update);
      lastRowId = row.rowId;
    }
  }
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK, "commit");
  sqlite3_close(db);
  // Read after the commit and the close, so the cost of bringing the changes to the file is
  // included.
  return clock.nsecsElapsed() / 1e9;
}

// A count without GROUP BY gives exactly one row, even for an empty table, so front() has a row to
// read.
qint64 convertedStrokes(tk::SqliteWorker& database) {
  const auto rows = QCoro::waitFor(
      database.query(QStringLiteral("SELECT count(*) AS n FROM DrawPaths WHERE coordinateUnitVersion = 1")));
  return tk::json::integerAt(rows.front(), "n");
}

void BM_UpgradeVersionTenFileOfLongCanvasStrokes(benchmark::State& state) {
  // Writes the template ahead of the loop, so that its cost falls in no timing.
  VersionTenFile::instance();
  double upgradeSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dataDir;
    // The setting and the copied note.db must both be in place before database() is called, since
    // that call opens the file and upgrades it.
    QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), dataDir.path());
    if (!QFile::copy(VersionTenFile::instance().path(), dataDir.filePath(QStringLiteral("note.db")))) {
      state.SkipWithError("could not copy the old file");
      break;
    }
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    const auto database = QCoro::waitFor(DBHelper::instance().database());
    // Taken before the count below, so the check adds nothing to the figure.
    upgradeSeconds = clock.nsecsElapsed() / 1e9;
    state.PauseTiming();
    if (convertedStrokes(*database) != kStrokes) state.SkipWithError("the upgrade left strokes unconverted");
    // Closed while dataDir still exists; the directory is removed at the end of the iteration.
    QCoro::waitFor(DBHelper::instance().close());
    state.ResumeTiming();
  }
  // Run after the measured loop, so it adds nothing to the benchmark's own time, yet in the same
  // process and on the same machine as the upgrade it is compared with.
  const double plainSeconds = plainConversionSeconds();
  BenchTargets targets(state);
  targets.report("upgradeSeconds", upgradeSeconds, kUpgradeSecondsTarget);
  state.counters["plainConversionSeconds"] = plainSeconds;
  // An upgrade of 9 s beside a plain conversion of 6 s gives 1.5, just the target. The ratio
  // allows for the machine's speed, which the target in seconds can't.
  targets.report("upgradeOverPlainConversion", upgradeSeconds / plainSeconds, kOverPlainConversionTarget);
}
BENCHMARK(BM_UpgradeVersionTenFileOfLongCanvasStrokes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
