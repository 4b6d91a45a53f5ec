// Start-up of vorazo to its first frame, headless: the program is started
// with the performance trace on and timed until it reports the frame.
// Two data directories: an empty one, and one whose database holds 100
// study sets. Beside them, vorazo over 100 study sets and a bare Qt window
// of the same size, started in turn. Target: vorazo within twice the bare
// window, both whole processes. Run by hand, pinned to one core:
// taskset -c N build/bench/startup_bench.
#include "bench_targets.h"
#include "support/program_folder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Milliseconds from the start of a program to the first frame it reports.
double timeToFirstFrame(const QString& path, const QProcessEnvironment& environment) {
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  program.start(path, {});
  QByteArray output;
  while (!output.contains("[ZezoVeze] startup.first_frame")) {
    if (!program.waitForReadyRead(10000)) throw std::runtime_error(path.toStdString() + " drew no first frame");
    output += program.readAll();
  }
  const double elapsed = double(timer.nsecsElapsed()) / 1e6;
  program.kill();
  program.waitForFinished();
  return elapsed;
}

// A home of its own: settings, caches and the DataDir setting.
class ProgramHome {
 public:
  explicit ProgramHome(int studySets) {
    QDir().mkpath(configDirectory() + "/Selvane");
    QFile settings(configDirectory() + "/Selvane/Quorbel.conf");
    settings.open(QIODevice::WriteOnly);
    settings.write("[General]\nDataDir=" + dataDirectory().toUtf8() + "\n");
    settings.close();
    if (studySets > 0) {
      timeToFirstFrame();  // creates note.db
      addStudySets(studySets);
    }
  }

  QString configDirectory() const { return _root.filePath("config"); }
  QString dataDirectory() const { return _root.filePath("data"); }

  // Milliseconds from the start of vorazo to its first frame.
  double timeToFirstFrame() const { return ::timeToFirstFrame(tk::test::fromProgramFolder(VORAZO_RUNNER_PATH), environment()); }

  // Headless, with the performance trace on, in this home.
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VORAZO_PERFORMANCE_TRACE", "1");
    environment.insert("XDG_CONFIG_HOME", configDirectory());
    environment.insert("XDG_CACHE_HOME", _root.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", _root.filePath("runtime"));
    return environment;
  }

 private:
  void addStudySets(int count) const {
    sqlite3* database = nullptr;
    sqlite3_open((dataDirectory() + "/note.db").toUtf8().constData(), &database);
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
      const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      const QString sql = QStringLiteral(
                              "INSERT INTO StudySets (id, name, dir, creationTime, lastOpenTime) "
                              "VALUES ('%1', '学习集 %2', '', %3, %3)")
                              .arg(id)
                              .arg(i)
                              .arg(QDateTime::currentMSecsSinceEpoch());
      sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);
  }

  QTemporaryDir _root;
};

// The empty data directory is made anew for every start: the first start
// creates the database in it.
void startToFirstFrame(benchmark::State& state) {
  const int studySets = int(state.range(0));
  std::optional<ProgramHome> kept;
  if (studySets > 0) kept.emplace(studySets);
  for (auto _ : state) {
    std::optional<ProgramHome> fresh;
    if (!kept) fresh.emplace(0);
    state.SetIterationTime((kept ? *kept : *fresh).timeToFirstFrame() / 1000.0);
  }
  state.SetLabel(state.range(0) == 0 ? "empty data directory" : "100 study sets");
}

BENCHMARK(startToFirstFrame)->Arg(0)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// vorazo over 100 study sets and the bare window, one start of each in
// turn, in one home; the medians of the starts.
void startBesideABareWindow(benchmark::State& state) {
  const ProgramHome home(100);
  std::vector<double> vorazo;
  std::vector<double> bare;
  for (auto _ : state) {
    vorazo.push_back(home.timeToFirstFrame());
    bare.push_back(timeToFirstFrame(tk::test::fromProgramFolder(BARE_QT_WINDOW_PATH), home.environment()));
    state.SetIterationTime(vorazo.back() / 1000.0);
  }
  state.counters["vorazo_ms"] = median(vorazo);
  state.counters["bare_window_ms"] = median(bare);
  BenchTargets targets(state);
  targets.report("over_bare_window", median(vorazo) / median(bare), 2);
}

BENCHMARK(startBesideABareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
