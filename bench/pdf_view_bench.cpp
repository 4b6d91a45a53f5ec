// A page of the page view with 20,000 strokes and 500 text boxes and
// pictures: the first paint from the caches, then repaints while panning and
// zooming (now and then holding still, so that the backings are laid again
// at the zoom reached), with the picture cache's bytes against its budget.
// Beside the wall times, which a loaded machine blurs, each case reports the
// UI thread's CPU time and the strokes it laid one by one per frame.
#include "../tools/idle_wait.h"
#include "../tools/pdf_view_scene.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "private_run_directories.h"
#include "thread_cpu_time.h"
#include "folira/drawpath/laid_stroke_count.h"
#include "folira/drawpath/placement_rest.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer.h"
#include "utils/pdf_ex_image_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <memory>

namespace {

constexpr double frameTargetMs = 16;

std::unique_ptr<pdf_view_scene::Scene> scene;
std::unique_ptr<PdfView> view;

void openOnce() {
  if (view) return;
  scene = std::make_unique<pdf_view_scene::Scene>(
      pdf_view_scene::Content{.strokes = 20000, .extraObjects = 498, .pictureFiles = 20});
  view = scene->show(QSize(900, 1100));
  scene->shoot(*view);
}

// What frames cost: wall time, the UI thread's CPU time and the strokes
// laid on it.
struct Frames {
  FrameTimes wall;
  FrameTimes cpu;
  FrameTimes laidStrokes;

  // One frame: the whole view painted as the screen would get it.
  void paint(benchmark::State& state) {
    const double cpuBefore = threadCpuMs();
    const qint64 laidBefore = strokesLaidOnThisThread();
    wall.time(state, [] {
      QPixmap frame = view->grab();
      benchmark::DoNotOptimize(frame);
    });
    cpu.add(threadCpuMs() - cpuBefore);
    laidStrokes.add(double(strokesLaidOnThisThread() - laidBefore));
  }
};

void reportFrames(benchmark::State& state, const Frames& frames) {
  BenchTargets targets(state);
  targets.report("p50_ms", frames.wall.percentile(0.5), frameTargetMs);
  targets.report("p99_ms", frames.wall.percentile(0.99), frameTargetMs);
  targets.report("ui_cpu_p99_ms", frames.cpu.percentile(0.99), frameTargetMs);
  state.counters["laid_strokes_p50"] = frames.laidStrokes.percentile(0.5);
  state.counters["laid_strokes_p99"] = frames.laidStrokes.percentile(0.99);
  targets.report("image_cache_MiB", double(PdfExImageCache::instance().debugEstimatedBytes()) / (1 << 20),
                 double(PdfExImageCache::maxBytes) / (1 << 20));
}

void BM_PdfViewFirstPaintFromCaches(benchmark::State& state) {
  openOnce();
  Frames frames;
  for (auto _ : state) {
    // The draw objects gathered anew; page images, tiles and pictures kept.
    view->pagePainter().clearSnapshots();
    frames.paint(state);
  }
  reportFrames(state, frames);
}
BENCHMARK(BM_PdfViewFirstPaintFromCaches)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PdfViewPanning(benchmark::State& state) {
  openOnce();
  const QTransform start = scene->controller->value();
  Frames frames;
  int step = 0;
  for (auto _ : state) {
    const double dy = 40.0 * (step++ % 20 - 10);
    scene->controller->setValue(QTransform(start).translate(0, dy));
    QCoreApplication::processEvents();
    frames.paint(state);
  }
  scene->controller->setValue(start);
  reportFrames(state, frames);
}
BENCHMARK(BM_PdfViewPanning)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// A two-finger pinch as the viewport's gesture recogniser reports it,
// zooming between 1 and 1.95 times the view's zoom about its centre; with
// restEvery, the fingers lift every that many frames and the view holds
// still for longer than a backing waits before it is laid again, so that
// the objects and the ink are laid anew at the zoom reached, and the next
// frame is the one at rest.
void zoomFrames(benchmark::State& state, int restEvery) {
  openOnce();
  const QTransform start = scene->controller->value();
  const double startZoom = scene->controller->currentZoom();
  InteractiveViewer& viewport = view->viewer()->viewport();
  const QPointF focal = QRectF(viewport.rect()).center();
  const QPointF globalFocal = viewport.mapToGlobal(focal);
  double gestureZoom = startZoom;
  const auto touchDown = [&] {
    gestureZoom = scene->controller->currentZoom();
    viewport._onScaleStart(globalFocal, focal);
  };
  Frames frames;
  int step = 0;
  touchDown();
  for (auto _ : state) {
    const double zoom = startZoom * (1 + 0.05 * (step % 20));
    viewport._onScaleUpdate({globalFocal, focal, zoom / gestureZoom});
    QCoreApplication::processEvents();
    const bool rests = restEvery > 0 && step % restEvery == restEvery - 1;
    if (rests) {
      viewport._onScaleEnd(QPointF(), 0);
      idle_wait::forMs(PlacementRest::restMs() + 1);
    }
    ++step;
    frames.paint(state);
    if (rests) touchDown();
  }
  viewport._onScaleEnd(QPointF(), 0);
  scene->controller->setValue(start);
  reportFrames(state, frames);
}

void BM_PdfViewZooming(benchmark::State& state) { zoomFrames(state, 0); }
BENCHMARK(BM_PdfViewZooming)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PdfViewZoomingWithRests(benchmark::State& state) { zoomFrames(state, 12); }
BENCHMARK(BM_PdfViewZoomingWithRests)->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const PrivateRunDirectories directories;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  view.reset();
  scene.reset();
  return 0;
}
