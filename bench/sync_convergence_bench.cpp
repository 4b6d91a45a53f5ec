// How long two devices, each an installation with its own data folder and
// signed in to one account on the loopback server, take to hold the same
// content, with the sync periods the app ships with; each figure stands
// beside its target. One edit of 1,000 strokes on device A until device B
// has applied them all: A records the edit through the stroke repository
// (journal, debounce, automatic push) and B follows the realtime hub and
// pulls on its notices; the figure stands beside the floor those periods
// set. One card retitled on both devices at once, until both hold the same
// title with nothing left to push: one of the two pushes is refused or
// meets the other's change on its pull, and settles.
#include "bench_targets.h"
#include "database/db_helper.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/study_set_repos.h"
#include "database_benchmark_main.h"
#include "large_stroke_document.h"
#include "services/sync/study_set_sync_service.h"
#include "support/fake_server.h"
#include "support/program_folder.h"
#include "support/sync_device_process.h"
#include "support/sync_installation.h"
#include "utils/study_set_owners.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <iostream>
#include <string>

namespace {

using Ms = std::chrono::milliseconds;
using tk::test::runLoopUntil;
using tk::test::SyncInstallation;

constexpr int kStrokes = 1000;
// A push carries at most 500 changes: the edit goes up in two, the second
// one automatic push period after the first.
constexpr int kPushBatches = 2;
constexpr Ms kAllowance{1000};
// Far beyond the floor: past it the changes never arrived.
constexpr Ms kConvergenceBound{60000};
constexpr Ms kSetUpBound = SyncInstallation::setUpBound;
constexpr double kCardConvergenceTargetMs = 10000;
const char* const kDeviceBFlag = "--device-b";

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

qint64 strokesOf(const QString& studySetId) {
  auto database = await(DBHelper::instance().database());
  const auto rows =
      await(database->query("SELECT COUNT(*) AS n FROM DrawPaths WHERE studySetId = ?", {studySetId.toStdString()}));
  return rows.at(0)["n"].get<qint64>();
}

// Device B's lines to A: "ready" once it follows the hub, then "applied"
// with the wall-clock time at which it held every stroke of the edit.
void tell(const std::string& line) { std::cout << line << std::endl; }

int runDeviceB(const QString& serverBase, const QString& caFile, const QString& studySetId) {
  SyncInstallation device(serverBase, caFile);
  auto& engine = StudySetSyncService::instance();
  const auto copies = await(engine.refreshCloudStudySetsAsync());
  const auto copy = std::find_if(copies.begin(), copies.end(), [&](const auto& c) { return c.studySetId == studySetId; });
  if (copy == copies.end()) return 2;
  await(engine.downloadCloudStudySetAsync(*copy));
  if (!device.startSyncAndAwaitHub()) return 3;
  tell("ready");
  // A count every 20 ms costs the database worker next to nothing.
  if (!runLoopUntil([&] { return strokesOf(studySetId) == kStrokes; }, kConvergenceBound, Ms(20))) return 4;
  tell("applied " + std::to_string(QDateTime::currentMSecsSinceEpoch()));
  return 0;
}

// Device B as a child process with run directories of its own.
class SecondDevice {
 public:
  SecondDevice(const tk::test::FakeServer& server, const QString& studySetId) {
    _process.setProgram(QCoreApplication::applicationFilePath());
    _process.setArguments({kDeviceBFlag, server.base(), server.caFile(), studySetId});
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
      while (_process.canReadLine()) _lines << QString::fromUtf8(_process.readLine()).trimmed();
    });
    _process.start();
  }
  SecondDevice(const SecondDevice&) = delete;
  SecondDevice& operator=(const SecondDevice&) = delete;
  ~SecondDevice() {
    if (!_process.waitForFinished(5000)) _process.kill();
    _process.waitForFinished(2000);
  }

  // The rest of the first line that begins with the word, once it came.
  std::optional<QString> awaitLine(const QString& word, Ms bound) {
    std::optional<QString> found;
    runLoopUntil(
        [&] {
          for (const QString& line : _lines) {
            if (line == word || line.startsWith(word + ' ')) found = line.mid(word.size()).trimmed();
          }
          return found.has_value() || _process.state() == QProcess::NotRunning;
        },
        bound);
    return found;
  }

 private:
  QProcess _process;
  QStringList _lines;
};

QString createStudySet(const SyncInstallation& device) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString dir = QDir(device.dataPath()).filePath("study_sets/" + id);
  QDir().mkpath(dir);
  auto database = await(DBHelper::instance().database());
  await(database->execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
                          "VALUES (?, 'bench', ?, ?, '[]', 0, 0)",
                          {id.toStdString(), dir.toStdString(), StudySetOwners::currentOwnerAccountId().toStdString()}));
  return id;
}

DrawPathList strokesOfOneEdit(const QString& studySetId) {
  DrawPathList strokes;
  for (int i = 0; i < kStrokes; ++i) {
    auto stroke = LargeStrokeDocument::makeStroke(i);
    stroke->studySetId = studySetId;
    strokes.push_back(std::move(stroke));
  }
  return strokes;
}

// Milliseconds from the edit to each push the server logged.
std::vector<double> pushesAfter(tk::test::FakeServer& server, qint64 editedAt) {
  std::vector<double> pushes;
  for (const auto& entry : server.requestsTo("/app-api/v1/sync/push")) {
    const qint64 at = entry["t_ms"].get<qint64>();
    if (at >= editedAt) pushes.push_back(double(at - editedAt));
  }
  return pushes;
}

void BM_ConvergenceOfAThousandStrokeEdit(benchmark::State& state) {
  for (auto _ : state) {
    tk::test::FakeServer server;
    SyncInstallation deviceA(server.base(), server.caFile());
    const QString studySetId = createStudySet(deviceA);
    await(StudySetSyncService::instance().enableStudySetAsync(*await(StudySetRepos().getAsync(studySetId))));
    if (!deviceA.awaitStatus(studySetId, StudySetSyncStatus::synced) || !deviceA.startSyncAndAwaitHub()) {
      state.SkipWithError("device A did not sync its set");
      return;
    }
    SecondDevice deviceB(server, studySetId);
    if (!deviceB.awaitLine("ready", kSetUpBound)) {
      state.SkipWithError("device B did not download the set and follow the hub");
      return;
    }
    DrawPathList strokes = strokesOfOneEdit(studySetId);
    const qint64 editedAt = QDateTime::currentMSecsSinceEpoch();
    const bool written = bool(await(DrawPathRepos().replaceBatchAsync({}, std::move(strokes))));
    const double strokeWriteMs = double(QDateTime::currentMSecsSinceEpoch() - editedAt);
    const std::optional<QString> applied = deviceB.awaitLine("applied", kConvergenceBound);
    if (!written || !applied) {
      state.SkipWithError("device B never held the whole edit");
      return;
    }
    const SyncTiming periods;
    const double floorMs =
        double((periods.recordDebounce + kPushBatches * periods.autoFlushDelay).count());
    const std::vector<double> pushes = pushesAfter(server, editedAt);
    const double convergedMs = double(applied->toLongLong() - editedAt);
    BenchTargets targets(state);
    state.counters["floor_ms"] = floorMs;
    state.counters["pushes"] = double(pushes.size());
    state.counters["stroke_write_ms"] = strokeWriteMs;
    if (!pushes.empty()) {
      state.counters["first_push_ms"] = pushes.front();
      state.counters["last_push_ms"] = pushes.back();
      state.counters["applied_after_last_push_ms"] = convergedMs - pushes.back();
    }
    targets.report("converged_ms", convergedMs, floorMs + double(kAllowance.count()));
  }
}
BENCHMARK(BM_ConvergenceOfAThousandStrokeEdit)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both devices hold the same title and have nothing left to push.
bool agreeOn(tk::test::SyncDeviceProcess& a, tk::test::SyncDeviceProcess& b, const QString& studySetId,
             const QString& card) {
  const QString settled = QStringLiteral("settled 0 synced");
  return a.ask("title " + card) == b.ask("title " + card) && a.ask("settled " + studySetId) == settled &&
         b.ask("settled " + studySetId) == settled;
}

void BM_ConvergenceAfterSimultaneousEditsOfOneCard(benchmark::State& state) {
  for (auto _ : state) {
    tk::test::FakeServer server;
    tk::test::SyncDeviceProcess a(tk::test::fromProgramFolder(VORAZO_SYNC_DEVICE_CHILD), server, 1.0);
    tk::test::SyncDeviceProcess b(tk::test::fromProgramFolder(VORAZO_SYNC_DEVICE_CHILD), server, 1.0);
    const QString studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString card = QStringLiteral("card-1");
    if (a.ask(QStringLiteral("create %1 %2 原标题").arg(studySetId, card)) != "ready" ||
        b.ask("download " + studySetId) != "ready") {
      state.SkipWithError("the devices did not share the set");
      return;
    }
    a.send("retitle " + card + " 甲的标题");
    b.send("retitle " + card + " 乙的标题");
    const QString first = a.awaitAnswer(), second = b.awaitAnswer();
    if (!first.startsWith("edited") || !second.startsWith("edited")) {
      state.SkipWithError("an edit was not written");
      return;
    }
    const qint64 lastEdit = std::max(first.section(' ', 1).toLongLong(), second.section(' ', 1).toLongLong());
    const qint64 firstEdit = std::min(first.section(' ', 1).toLongLong(), second.section(' ', 1).toLongLong());
    const QDeadlineTimer deadline(kConvergenceBound);
    while (!agreeOn(a, b, studySetId, card) && !deadline.hasExpired()) QThread::msleep(20);
    const qint64 convergedAt = QDateTime::currentMSecsSinceEpoch();
    if (deadline.hasExpired()) {
      state.SkipWithError("the devices never agreed");
      return;
    }
    BenchTargets targets(state);
    state.counters["edits_apart_ms"] = double(lastEdit - firstEdit);
    state.counters["pushes"] = double(server.requestsTo("/app-api/v1/sync/push").size());
    targets.report("converged_ms", double(convergedAt - lastEdit), kCardConvergenceTargetMs);
  }
}
BENCHMARK(BM_ConvergenceAfterSimultaneousEditsOfOneCard)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kDeviceBFlag) {
    const PrivateRunDirectories directories;
    QCoreApplication app(argc, argv);
    return runDeviceB(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  }
  return runDatabaseBenchmarks(argc, argv);
}
