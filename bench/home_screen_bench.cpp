// The home study list with 1,000 study sets: the time until its first frame
// is painted, and the frame times while it scrolls through all of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include "controllers/study_controller.h"
#include "gui_benchmark_main.h"
#include "pages/home/study_set_collection_view.h"
#include "pages/home/study_view.h"
#include "private_run_directories.h"
#include "widget_frames.h"

namespace {

// Tags go to each third set and protection to each seventh, so the list mixes row kinds: set 21
// has both, set 22 neither. The times differ from set to set.
std::vector<StudySet> librarySets(int count) {
  std::vector<StudySet> sets;
  const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
  for (int i = 0; i < count; ++i) {
    sets.push_back({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                    .name = QStringLiteral("学习集 %1 英语精读").arg(i),
                    .tags = i % 3 == 0 ? QStringList{"英语", "考研"} : QStringList{},
                    .isProtected = i % 7 == 0,
                    .creationTime = start.addSecs(i * 3600),
                    .lastOpenTime = start.addSecs(i * 1800)});
  }
  return sets;
}

// Puts the sets into the controller directly, with no load from a database on the way.
std::shared_ptr<StudyController> controllerWith(int count) {
  auto controller = std::make_shared<StudyController>();
  controller->studySets.set(librarySets(count));
  return controller;
}

void BM_HomeListFirstFrameWith1000Sets(benchmark::State& state) {
  const auto controller = controllerWith(1000);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  FrameTimes times;
  for (auto _ : state) {
    times.time(state, [&] {
      // The view is local to the timed work, so each frame time covers building, showing and
      // painting a new view, and destroying it too. The controller and the image are made once,
      // outside the timing.
      StudyView view(controller);
      view.resize(1280, 800);
      view.show();
      paintFrame(view, frame);
    });
  }
  state.counters["p50_ms"] = times.percentile(0.5);
  state.counters["max_ms"] = times.percentile(1.0);
}

void BM_HomeListScrollFramesWith1000Sets(benchmark::State& state) {
  const auto controller = controllerWith(1000);
  // Built and shown before the measurement, so the cost of opening the view stays out of the
  // scroll frames. The loop over state runs inside scrollFrameTimes.
  StudyView view(controller);
  view.resize(1280, 800);
  view.show();
  const FrameTimes times = scrollFrameTimes(state, *view.collection());
  state.counters["p99_ms"] = times.percentile(0.99);
  state.counters["max_ms"] = times.percentile(1.0);
}

BENCHMARK(BM_HomeListFirstFrameWith1000Sets)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_HomeListScrollFramesWith1000Sets)->Unit(benchmark::kMillisecond)->Iterations(2000)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  const PrivateRunDirectories directories;
  QTemporaryDir data;
  // Set before the application object exists, so that code reading DataDir during the run finds
  // the temporary directory. The setting is removed again while that directory still exists, as
  // data is destroyed only when main returns.
  QSettings("Selvane", "Quorbel").setValue("DataDir", data.path());
  const int result = runGuiBenchmarks<QApplication>(argc, argv);
  QSettings("Selvane", "Quorbel").remove("DataDir");
  return result;
}
