// SqliteWorker round trips beside the same work on a plain connection on
// one thread: the worker's cost per statement and per batch.
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Both the statements in one batch and the rows a full-table select reads, so the worker and plain
// figures cover equal work.
constexpr int kRows = 10000;
const char* kCreate = "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, value REAL)";
// id is left out, so SQLite assigns it. The first row of a fresh table gets id 1, which the
// single-row selects look up.
const char* kInsert = "INSERT INTO t (name, value) VALUES (?, ?)";

template <typename T>
T wait(QCoro::Task<T>&& task) {
  // Runs a nested Qt event loop until the task finishes, so it needs the QCoreApplication that
  // main creates before the benchmarks run.
  return QCoro::waitFor(std::move(task));
}

// dir is declared before db, so the directory exists when the database is opened. The destructor
// body waits for the close before the members go, db first and the directory last.
struct WorkerFixture {
  QTemporaryDir dir;
  std::shared_ptr<tk::SqliteWorker> db = wait(tk::SqliteWorker::openAsync(dir.filePath("w.db")));
  WorkerFixture() { wait(db->execute(kCreate)); }
  ~WorkerFixture() { wait(db->closeAsync()); }
};

struct PlainFixture {
  QTemporaryDir dir;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  PlainFixture() {
    sqlite3_open(dir.filePath("p.db").toUtf8().constData(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
  }
  // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement is
  // still open.
  ~PlainFixture() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  void insertRow(int i) {
    const std::string name = "row " + std::to_string(i);
    // SQLITE_TRANSIENT makes SQLite take its own copy. The binding survives sqlite3_reset, while
    // name ends with this call.
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 2, i * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
};

// The same values insertRow binds: i = 3 gives "row 3" and 1.5 on both sides.
tk::SqlArgs rowArgs(int i) { return {"row " + std::to_string(i), i * 0.5}; }

void WorkerInsertOne(benchmark::State& state) {
  WorkerFixture f;
  int i = 0;
  // Each insert is awaited before the next is issued, so round trips never overlap. The table
  // grows by a row per iteration, as in the plain case.
  for (auto _ : state) wait(f.db->execute(kInsert, rowArgs(i++)));
}
BENCHMARK(WorkerInsertOne)->Unit(benchmark::kMicrosecond);

void PlainInsertOne(benchmark::State& state) {
  PlainFixture f;
  int i = 0;
  for (auto _ : state) f.insertRow(i++);
}
BENCHMARK(PlainInsertOne)->Unit(benchmark::kMicrosecond);

// A statement that touches no disk: what remains is the round trip.
void WorkerSelectOneRow(benchmark::State& state) {
  WorkerFixture f;
  wait(f.db->execute(kInsert, rowArgs(1)));
  for (auto _ : state) benchmark::DoNotOptimize(wait(f.db->query("SELECT name FROM t WHERE id = ?", {1})));
}
BENCHMARK(WorkerSelectOneRow)->Unit(benchmark::kMicrosecond);

void PlainSelectOneRow(benchmark::State& state) {
  PlainFixture f;
  f.insertRow(1);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(f.db, "SELECT name FROM t WHERE id = ?", -1, &select, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int64(select, 1, 1);
    sqlite3_step(select);
    // The text is copied into a string before the reset, which invalidates the pointer SQLite
    // returned.
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))));
    sqlite3_reset(select);
  }
  // Has to precede the end of the function, where f closes the connection this statement belongs
  // to.
  sqlite3_finalize(select);
}
BENCHMARK(PlainSelectOneRow)->Unit(benchmark::kMicrosecond);

void WorkerBatchInsert(benchmark::State& state) {
  WorkerFixture f;
  for (auto _ : state) {
    std::vector<tk::SqlStatement> statements;
    statements.reserve(kRows);
    // Building the statements is inside the timed loop, so their strings and argument lists count
    // towards the batch figure.
    for (int i = 0; i < kRows; ++i) statements.push_back({kInsert, rowArgs(i)});
    wait(f.db->batch(std::move(statements)));
  }
}
BENCHMARK(WorkerBatchInsert)->Unit(benchmark::kMillisecond);

void PlainBatchInsert(benchmark::State& state) {
  PlainFixture f;
  for (auto _ : state) {
    // One explicit transaction around all rows. Without it every insert would commit by itself,
    // and the 10,000 commits would dominate the figure.
    sqlite3_exec(f.db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) f.insertRow(i);
    sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
  }
}
BENCHMARK(PlainBatchInsert)->Unit(benchmark::kMillisecond);

void WorkerSelect(benchmark::State& state) {
  WorkerFixture f;
  std::vector<tk::SqlStatement> statements;
  for (int i = 0; i < kRows; ++i) statements.push_back({kInsert, rowArgs(i)});
  wait(f.db->batch(std::move(statements)));
  for (auto _ : state) benchmark::DoNotOptimize(wait(f.db->query("SELECT id, name, value FROM t")));
}
BENCHMARK(WorkerSelect)->Unit(benchmark::kMillisecond);

// The plain read builds the same row maps, so the difference is the worker.
void PlainSelect(benchmark::State& state) {
  PlainFixture f;
  sqlite3_exec(f.db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) f.insertRow(i);
  sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    // Prepared and finalized in every iteration, so parsing the SQL is part of this figure, unlike
    // in PlainSelectOneRow.
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT id, name, value FROM t", -1, &select, nullptr);
    tk::SqlRows rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
      tk::Json row = tk::Json::object();
      row["id"] = static_cast<qint64>(sqlite3_column_int64(select, 0));
      row["name"] = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      row["value"] = sqlite3_column_double(select, 2);
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(PlainSelect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
