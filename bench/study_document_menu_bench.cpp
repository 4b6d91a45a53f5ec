// The workspace's document list of a set with 200 documents and 20 mind
// maps: the time until its first frame is painted, and the frame times while
// it scrolls through all of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include <memory>

#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "app/pages/command/fake_mind_map_controller.h"
#include "pages/study/study_document_menu.h"
#include "support/fake_document_controller.h"
#include "widget_frames.h"

namespace {

// The first frame is held to its target by the median, the scroll frames by their 99th percentile.
// The slowest frame of each goes out as a plain counter without a target.
constexpr double firstFrameTargetMs = 50;
constexpr double scrollFrameTargetMs = 16;

// The members stand below the constructor, but their initialisers run before its body, so both
// fakes exist when the loops fill them.
struct ListedSet {
  ListedSet() {
    for (int i = 0; i < 200; ++i) {
      // Every fourth entry from 0 to 196 is a canvas, which makes 50 canvases and 150 PDFs.
      documents->listed.push_back(StudyDocument{.studysetId = "set",
                                                .filePathName = QStringLiteral("doc-%1.pdf").arg(i),
                                                .aliasName = QStringLiteral("第 %1 章 讲义与习题").arg(i + 1),
                                                .type = i % 4 == 0 ? DocumentType::infiniteCanvas : DocumentType::pdf});
    }
    for (int i = 0; i < 20; ++i) {
      MindMap map;
      map.id = QStringLiteral("map-%1").arg(i);
      map.name = QStringLiteral("脑图 %1").arg(i + 1);
      map.isMaster = i == 0;
      mindMaps->maps.push_back(map);
    }
  }
  // Each call hands out the same two fakes, so every menu built from one set lists the same
  // content. The callbacks do nothing.
  StudyDocumentMenu::Services services() {
    return {.documents = documents, .mindMaps = mindMaps, .exportDocument = [](const StudyDocument&) {}, .close = [] {}};
  }

  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<FakeMindMapController> mindMaps = std::make_shared<FakeMindMapController>();
};

// The menu is a local of the timed lambda, so building, placing and painting it all fall inside
// the measured work, for a new menu each time. The overlay and the image are made once, outside
// it.
void BM_DocumentListFirstFrameWith200Documents(benchmark::State& state) {
  ListedSet set;
  QWidget overlay;
  overlay.resize(1280, 800);
  overlay.show();
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  FrameTimes times;
  for (auto _ : state) {
    times.time(state, [&] {
      StudyDocumentMenu menu(overlay, set.services());
      menu.showBelow(overlay.mapToGlobal(QPoint(640, 40)));
      paintFrame(menu, frame);
    });
  }
  BenchTargets targets(state);
  targets.report("p50_ms", times.percentile(0.5), firstFrameTargetMs);
  state.counters["max_ms"] = times.percentile(1.0);
}

void BM_DocumentListScrollFramesWith200Documents(benchmark::State& state) {
  ListedSet set;
  QWidget overlay;
  overlay.resize(1280, 800);
  overlay.show();
  // Built and shown before the measurement, so the scroll figures leave out the cost of the first
  // frame.
  StudyDocumentMenu menu(overlay, set.services());
  menu.showBelow(overlay.mapToGlobal(QPoint(640, 40)));
  // Found by object name: this string has to stay equal to the one the menu gives its scroll area.
  auto* scroll = menu.findChild<QScrollArea*>(QStringLiteral("document_menu_scroll"));
  const FrameTimes times = scrollFrameTimes(state, *scroll);
  BenchTargets targets(state);
  targets.report("p99_ms", times.percentile(0.99), scrollFrameTargetMs);
  state.counters["max_ms"] = times.percentile(1.0);
}

// With manual time, the benchmark reports the durations handed to it for each iteration, not its
// own clock around the loop body.
BENCHMARK(BM_DocumentListFirstFrameWith200Documents)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_DocumentListScrollFramesWith200Documents)->Unit(benchmark::kMillisecond)->Iterations(2000)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
