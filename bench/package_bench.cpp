// The study-set package writer and reader on large sets: a set whose one
// document is a 100 MB file, exported and imported beside zip -r of its
// folder and unzip of its package, and a set of 200,000 stroke rows, whose
// export and import report their peak resident memory.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include "bench_targets.h"
#include "controllers/study_controller.h"
#include "database/database_schema.h"
#include "database/repos/study_set_repos.h"
#include "database/row_insert_statement.h"
#include "database_benchmark_main.h"
#include "import_export/export_manager_impl.h"
#include "import_export/import_manager.h"
#include "process_memory.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

namespace {

// 104,857,600 bytes, written by makeSet as 100 chunks of 1 MiB.
constexpr qint64 kLargeFileBytes = 100LL * 1024 * 1024;
constexpr int kStrokeRows = 200000;
// Given to both the export and the import manager, so the reader opens a package with the
// passphrase it was written with.
const QString kPassphrase = QStringLiteral("plum-tiger-wave");

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Its own data directory and library controller for the whole program.
struct PackageBenchWorld {
  // The data directory is set before the controller is created and before makeSet opens the
  // database. Members are built before the constructor's body runs, so data.path() is ready here
  // although data is declared below.
  PackageBenchWorld() {
    QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), data.path());
    tk::Container::instance().put(std::make_shared<StudyController>(), true);
  }
  QTemporaryDir data;
  // Packages go to a directory of their own, apart from the study-set data. Both directories are
  // removed when the static world is destroyed at exit.
  QTemporaryDir output;
};

PackageBenchWorld& world() {
  static PackageBenchWorld instance;
  return instance;
}

tk::Json plainValueOf(const ColumnDefinition& column) {
  const QString type = QString::fromLatin1(column.type);
  if (type == QLatin1String("TEXT")) return "";
  if (type == QLatin1String("REAL")) return 0.0;
  return 0;
}

// The statement of one row with the given columns and a plain value in
// every other column the table requires.
tk::SqlStatement rowStatement(const QString& table, tk::Json row) {
  for (const auto& column : DatabaseSchema::table(table).columns) {
    // A column needs a value when it is a key or not null and has no default. Nullable columns and
    // those with a default are left out of the statement, and values the caller gave are kept.
    const bool required = (column.rule == ColumnRule::notNull || column.rule == ColumnRule::key) && !column.defaultValue;
    if (required && !row.contains(column.name)) row[column.name] = plainValueOf(column);
  }
  return rowInsertStatement(table, row);
}

StudySet makeSet(const QString& name, int strokeRows, qint64 fileBytes) {
  // Called for its effect: the first call points the data directory at the temporary one, which
  // must happen before the database is opened below.
  world();
  StudySet set{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = name, .dir = QString(),
               .ownerAccountId = StudySet::guestOwnerId};
  auto database = await(DBHelper::instance().database());
  await(database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await StudySetRepos().insertAsync(set, txn);
  }));
  const std::string id = set.id.toStdString();
  std::vector<tk::SqlStatement> rows;
  rows.push_back(rowStatement("StudyDocuments", {{"studysetId", id}, {"filePathName", "big.pdf"}, {"type", 0}}));
  const std::string points = R"([{"x":1.5,"y":2.5,"pressure":0.5},{"x":3.5,"y":4.5,"pressure":0.5}])";
  for (int i = 0; i < strokeRows; ++i) {
    rows.push_back(rowStatement("DrawPaths", {{"id", "s" + std::to_string(i)}, {"studySetId", id},
                                              {"filePathName", "big.pdf"}, {"points", points}}));
    // Sends the rows in groups of 5,000 so that the statements for 200,000 strokes are not all
    // held at once. The exchange hands the full list over and leaves an empty one to refill.
    if (rows.size() == 5000) await(database->batch(std::exchange(rows, {})));
  }
  // Sends what is left. With 200,000 strokes there are 200,001 rows, 40 full groups and one row
  // more; with no strokes this is the document row alone.
  await(database->batch(std::exchange(rows, {})));
  const QString folder = await(AppPaths::studySetDirectoryAsync(set.id));
  QFile file(folder + QStringLiteral("/big.pdf"));
  file.open(QIODevice::WriteOnly);
  QByteArray chunk(1024 * 1024, Qt::Uninitialized);
  // Writes whole chunks, so a size that is not a multiple of 1 MiB is rounded up. A size of 0
  // leaves an empty file.
  for (qint64 written = 0; written < fileBytes; written += chunk.size()) {
    // Random bytes hardly compress, so the packers have to handle and store the full 100 MB
    // instead of shrinking it away.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
    file.write(chunk);
  }
  return set;
}

double millisOf(const std::function<void()>& work) {
  QElapsedTimer clock;
  clock.start();
  work();
  return clock.nsecsElapsed() / 1e6;
}

void runTool(const QString& program, const QStringList& arguments, const QString& directory) {
  QProcess tool;
  tool.setWorkingDirectory(directory);
  tool.start(program, arguments);
  // The -1 lifts the default limit of 30 seconds, so a slow tool is timed to its end.
  tool.waitForFinished(-1);
}

QString exportSet(const StudySet& set) {
  const QString path = world().output.filePath(set.id + QStringLiteral(".qv"));
  return await(ExportManagerImpl(kPassphrase).exportProject({}, path, set, {}));
}

bool importPackage(const QString& path) {
  auto importer = std::make_shared<ImportManager>(kPassphrase);
  // The original set is still in the library, so the import takes a new id instead of meeting the
  // existing one.
  return await(importer->importProject(
      path, {.refreshStudySets = false, .showFailureMessage = false, .generateNewStudySetId = true}));
}

void BM_PackageOfA100MegabyteSetAgainstZipAndUnzip(benchmark::State& state) {
  // Static, so the set is built once and before the timed loop.
  static const StudySet set = makeSet(QStringLiteral("large file"), 0, kLargeFileBytes);
  const QString folder = await(AppPaths::studySetDirectoryPathAsync(set.id));
  BenchTargets targets(state);
  for (auto _ : state) {
    QString package;
    const double exportMs = millisOf([&] { package = exportSet(set); });
    QTemporaryDir zipped;
    // Zips the same folder the set is stored in, with the folder as working directory so that the
    // paths inside are relative. The time includes starting the process.
    const double zipMs = millisOf([&] { runTool("zip", {"-qr", zipped.filePath("set.zip"), "."}, folder); });
    bool imported = false;
    const double importMs = millisOf([&] { imported = importPackage(package); });
    if (!imported) state.SkipWithError("the import failed");
    QTemporaryDir unzipped;
    const double unzipMs = millisOf([&] { runTool("unzip", {"-q", package, "-d", unzipped.path()}, unzipped.path()); });
    state.counters["exportMs"] = exportMs;
    state.counters["zipMs"] = zipMs;
    state.counters["importMs"] = importMs;
    state.counters["unzipMs"] = unzipMs;
    // An export of 1,500 ms beside a zip of 1,000 ms gives 1.5. This ratio is only reported, while
    // the import has a target of at most twice the time of unzip.
    state.counters["exportPerZip"] = exportMs / zipMs;
    targets.report("importPerUnzip", importMs / unzipMs, 2.0);
    QFile::remove(package);
  }
}

void BM_PeakMemoryOfA200000StrokeSet(benchmark::State& state) {
  static const StudySet set = makeSet(QStringLiteral("many strokes"), kStrokeRows, 0);
  for (auto _ : state) {
    resetPeakMemory();
    // The resident size before the export. The peaks below are absolute values, so what a step
    // added is its peak minus this.
    const qint64 before = statusKilobytes("VmRSS:");
    QString package;
    const double exportMs = millisOf([&] { package = exportSet(set); });
    // Must be read before the next reset, which starts the count again for the import.
    const qint64 exportPeak = statusKilobytes("VmHWM:");
    resetPeakMemory();
    bool imported = false;
    const double importMs = millisOf([&] { imported = importPackage(package); });
    if (!imported) state.SkipWithError("the import failed");
    state.counters["exportMs"] = exportMs;
    state.counters["importMs"] = importMs;
    state.counters["rssBeforeMb"] = before / 1024.0;
    state.counters["exportPeakRssMb"] = exportPeak / 1024.0;
    state.counters["importPeakRssMb"] = statusKilobytes("VmHWM:") / 1024.0;
    QFile::remove(package);
  }
}

}  // namespace

BENCHMARK(BM_PackageOfA100MegabyteSetAgainstZipAndUnzip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemoryOfA200000StrokeSet)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runDatabaseBenchmarks(argc, argv); }
