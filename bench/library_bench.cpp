// The study-set library and the review scheduler at scale: loading a library
// of 1,000 study sets, duplicating a set of 20,000 strokes and a folder of
// files beside `cp -r` of the same folder, and scheduling 100,000 answers.
// The folder size is --file_mb (default 10; the target is stated for 100).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QUuid>
#include <random>

#include "bench_targets.h"
#include "controllers/study_controller.h"
#include "database/db_helper.h"
#include "database/repos/study_set_repos.h"
#include "large_stroke_document.h"
#include "database_benchmark_main.h"
#include "services/review_scheduler.h"
#include "base/app_paths.h"

namespace {

constexpr int kLibrarySets = 1000;
constexpr int kAnswers = 100000;
// Also the number of files written, as each holds one megabyte. It has to be set before the
// benchmarks run.
int gFileMegabytes = 10;

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// The database is closed before the setting changes, so that the next use opens it under the new
// path.
void useDataDirectory(const QString& path) {
  await(DBHelper::instance().close());
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), path);
}

// Reports the slowest of the timed reloads against 200 ms. The rows carry paths under a directory
// that is not the current one, so the load before the loop takes the repair out of the timed ones.
void BM_LoadLibraryOf1000StudySets(benchmark::State& state) {
  QTemporaryDir dataDir;
  useDataDirectory(dataDir.path());
  auto database = await(DBHelper::instance().database());
  StudySetRepos repos;
  for (int i = 0; i < kLibrarySets; ++i) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    StudySet set{.id = id,
                 .name = QStringLiteral("学习集 %1").arg(i),
                 .dir = QStringLiteral("/old/study_sets/") + id,
                 .ownerAccountId = StudySet::guestOwnerId,
                 .coverPath = QStringLiteral("/old/study_sets/%1/.meta/c.png").arg(id)};
    if (!await(repos.insertAsync(set, *database))) state.SkipWithError("could not write the library");
  }
  const auto controller = std::make_shared<StudyController>();
  // The first load also repairs the rows written for another data directory.
  await(controller->reloadForCurrentAccountAsync());
  double slowestMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    await(controller->reloadForCurrentAccountAsync());
    slowestMs = std::max(slowestMs, clock.nsecsElapsed() / 1e6);
    // A reload that drops or doubles rows would make the time meaningless, so the count is checked
    // each time.
    if (controller->studySets.value().size() != std::size_t(kLibrarySets)) state.SkipWithError("sets missing");
  }
  BenchTargets targets(state);
  targets.report("loadMs", slowestMs, 200);
  // Closed while dataDir still exists, since the directory is deleted when the function returns.
  // The next benchmark can then open a database elsewhere.
  await(DBHelper::instance().close());
}

void writeFolderOfFiles(const QString& folder, int megabytes) {
  QByteArray chunk(1024 * 1024, 'v');
  for (int i = 0; i < megabytes; ++i) {
    // Files are spread over ten folders by the last digit of their number: file 23 goes to docs/3.
    const QString path = QStringLiteral("%1/docs/%2/file-%3.bin").arg(folder).arg(i % 10).arg(i);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("could not write the benchmark folder");
    // Changes the first byte, so up to 256 files all differ in content.
    chunk[0] = char(i);
    file.write(chunk);
  }
}

void BM_DuplicateSetOf20000StrokesBesideCopy(benchmark::State& state) {
  // Called for its effect: the first call sets DataDir and writes the strokes, so it must come
  // before the database is opened below.
  LargeStrokeDocument::instance();
  const QString id = LargeStrokeDocument::studySetId;
  auto database = await(DBHelper::instance().database());
  StudySetRepos repos;
  // The function can run more than once in a process, for example with repetitions; the set row
  // and its files are then already there and are not written again.
  if (!await(repos.getAsync(id))) {
    await(repos.insertAsync(
        {.id = id, .name = QStringLiteral("大学习集"), .dir = QString(), .ownerAccountId = StudySet::guestOwnerId},
        *database));
    writeFolderOfFiles(await(AppPaths::studySetDirectoryAsync(id)), gFileMegabytes);
  }
  const QString folder = await(AppPaths::studySetDirectoryAsync(id));
  const auto controller = std::make_shared<StudyController>();
  double duplicateMs = 0;
  double copyMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // Covers the database rows as well as the files, while the cp below copies the folder alone.
    const auto copy = await(controller->duplicateStudySetAsync(id, {}, QStringLiteral("副本"), {}));
    duplicateMs = clock.nsecsElapsed() / 1e6;
    if (!copy) state.SkipWithError("the duplication found no source");

    const QString plainCopy = folder + QStringLiteral("-cp");
    clock.restart();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), folder, plainCopy}) != 0) {
      state.SkipWithError("cp -r failed");
    }
    copyMs = clock.nsecsElapsed() / 1e6;
    state.PauseTiming();
    // With the target still there, cp -r would put the folder inside it instead of making the same
    // copy again. The duplicate is deleted too, so a further run starts from the same library.
    QDir(plainCopy).removeRecursively();
    if (copy) await(controller->permanentlyDeleteStudySetAsync(copy->id));
    state.ResumeTiming();
  }
  state.counters["duplicateMs"] = duplicateMs;
  state.counters["cpMs"] = copyMs;
  state.counters["fileMB"] = gFileMegabytes;
  BenchTargets targets(state);
  // A copy time under 1 ms counts as 1 ms, which keeps the division away from zero. 240 ms beside
  // a copy of 100 ms gives 2.4 against the limit of 3.0.
  targets.report("ratioToCp", duplicateMs / std::max(copyMs, 1.0), 3.0);
}

void BM_Schedule100000Answers(benchmark::State& state) {
  const ReviewScheduler scheduler;
  const ReviewSettings settings = ReviewSettings{}.copyWith({.reviewIntensity = ReviewIntensity::enhanced});
  double elapsedMs = 0;
  for (auto _ : state) {
    // Seeded anew in each iteration, and the start time is fixed as well, so each iteration
    // schedules the same answers.
    std::mt19937 random(2025);
    std::uniform_int_distribution<int> difficulty(0, 2);
    const ReviewCard fresh{.id = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")};
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'746'236'460'000);
    ReviewCard card = fresh;
    QDateTime now = start;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kAnswers; ++i) {
      const auto answer = static_cast<ReviewDifficulty>(difficulty(random));
      const auto result = scheduler.scheduleReview(answer, now, card, settings);
      // The result is carried back into the card, so each answer builds on the one before it.
      card.fsrsCardData = result.fsrsCardData;
      card.lastReviewTime = result.lastReviewTime;
      card.nextReviewTime = result.nextReviewTime;
      card.reviewCount += 1;
      // The next answer comes exactly when the card is due. The 100,000 answers thus make 5,000
      // cards of 20 answers, each starting again from the same time.
      now = result.nextReviewTime;
      // A card keeps 20 answers; then the next card starts.
      if (i % 20 == 19) {
        card = fresh;
        now = start;
      }
    }
    elapsedMs = clock.nsecsElapsed() / 1e6;
    // Keeps the compiler from dropping the loop because its result is otherwise unused.
    benchmark::DoNotOptimize(card);
  }
  BenchTargets targets(state);
  targets.report("answersMs", elapsedMs, 1000);
}

BENCHMARK(BM_LoadLibraryOf1000StudySets)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Wall time is needed here, as cp works in a child process whose processor time is not counted for
// this one.
BENCHMARK(BM_DuplicateSetOf20000StrokesBesideCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Schedule100000Answers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Takes --file_mb=N out of the arguments before the benchmark library sees
// them.
void takeFileSizeArgument(int& argc, char** argv) {
  // Starts behind the program name and moves the kept arguments forward in place: with
  // --file_mb=100 and one other argument, argc goes from 3 to 2 and the other one becomes argv[1].
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument.startsWith("--file_mb=")) {
      // The prefix is 10 characters long. Text that is not a number converts to 0 and is raised to
      // 1, as are negative sizes.
      gFileMegabytes = std::max(1, argument.mid(10).toInt());
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  takeFileSizeArgument(argc, argv);
  return runDatabaseBenchmarks(argc, argv);
}
