// The pen tool on a page that holds 20,000 strokes: the cost of one frame
// of a live stroke, from the pointer event to the painted overlay, while
// the stroke grows to 2,000 points; pen-up to the stored row against a
// plain store insert; and a partial erase across 1,000 strokes.
#include "../tools/idle_wait.h"
#include "../tools/pdf_view_scene.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "thread_cpu_time.h"
#include "folira/widgets/pdf_viewer.h"
#include "pages/command/command_manager.h"
#include "pages/study/pdf_tool_viewport_overlay.h"
#include "pages/study/state_machine/tool_draw.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegion>

#include <cmath>
#include <memory>

namespace {

using Phase = DrawingPointerEvent::Phase;

std::unique_ptr<pdf_view_scene::Scene> scene;
std::unique_ptr<PdfView> view;
std::shared_ptr<CommandManager> commands;
std::shared_ptr<ToolDraw> tool;

// Before the application goes: the view and the stores need it.
void closeScene() {
  view.reset();
  scene->tools->closeCurrentTool();
  tool.reset();
  tk::Container::instance().remove<CommandManager>(true);
  commands.reset();
  scene.reset();
}

void openOnce() {
  if (view) return;
  scene = std::make_unique<pdf_view_scene::Scene>(pdf_view_scene::Content{.strokes = 20000});
  commands = tk::Container::instance().put(std::make_shared<CommandManager>());
  tool = std::make_shared<ToolDraw>();
  scene->tools->setNewTool(tool);
  view = scene->show(QSize(900, 1100));
  scene->shoot(*view);
  // Post routines run last added first: this one must run while the
  // database threads, which the scene started, still resume their callers.
  qAddPostRoutine(closeScene);
}

QPointF onPage(QPointF point) {
  return *scene->controller->documentToGlobal(scene->controller->defaultToDocument(point, 1));
}

int nextPointer = 100;

void send(Phase phase, int pointer, QPointF pagePoint, double pressure, PointerKind kind = PointerKind::stylus) {
  const QPointF global = onPage(pagePoint);
  view->handlePointer({kind, phase, 7, pointer, view->mapFromGlobal(global), global, pressure, 0, 1,
                       phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()});
}

// Handwriting-like motion: loops moving right, row by row.
QPointF handwriting(int i) {
  const double t = i * 0.09;
  return {60 + std::fmod(i * 0.45, 460) + 6 * std::cos(t * 3), 200 + 12 * std::sin(t * 3) + int(i * 0.45 / 460) * 40};
}

// The overlay's frame as the window's backing store paints it: the part
// of the overlay the tool asked for, with the pages beneath it there.
// Answers the logical pixels repainted.
double paintOverlay() {
  auto* overlay = view->findChild<PdfToolViewportOverlay*>();
  const QRegion region = overlay->pendingRegion();
  double area = 0;
  for (const QRect& rect : region) area += double(rect.width()) * rect.height();
  overlay->repaint(region);
  return area;
}

void BM_ToolDrawLiveStrokeFrame(benchmark::State& state) {
  openOnce();
  FrameTimes frames;
  // What a frame costs the UI thread, which the load of the machine blurs
  // far less than the wall time.
  FrameTimes cpu;
  // The work of a frame apart from time: the pixels it repaints.
  FrameTimes repainted;
  const int pointer = nextPointer++;
  send(Phase::down, pointer, handwriting(0), 0.5);
  int i = 0;
  for (auto _ : state) {
    ++i;
    const double cpuBefore = threadCpuMs();
    frames.time(state, [&] {
      send(Phase::move, pointer, handwriting(i), 0.4 + 0.4 * std::sin(i / 30.0));
      repainted.add(paintOverlay());
    });
    cpu.add(threadCpuMs() - cpuBefore);
  }
  const auto* record = tool->viewportRecord(0);
  state.counters["points"] = record && record->livePoints ? double(record->livePoints->size()) : 0;
  send(Phase::cancel, pointer, handwriting(i), 0);
  BenchTargets targets(state);
  targets.report("p50_ms", frames.percentile(0.5), 2);
  targets.report("p99_ms", frames.percentile(0.99), 2);
  // Flat in stroke length: the last frames cost what the first ones did.
  targets.report("last_over_first", frames.meanOf(1900, 2000) / std::max(frames.meanOf(0, 100), 1e-6), 1.5);
  targets.report("cpu_p50_ms", cpu.percentile(0.5), 2);
  targets.report("cpu_p99_ms", cpu.percentile(0.99), 2);
  state.counters["repainted_px_p50"] = repainted.percentile(0.5);
  state.counters["repainted_px_p99"] = repainted.percentile(0.99);
  targets.report("cpu_last_over_first", cpu.meanOf(1900, 2000) / std::max(cpu.meanOf(0, 100), 1e-6), 1.5);
}
BENCHMARK(BM_ToolDrawLiveStrokeFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

void waitForCommands() { QCoro::waitFor(commands->waitForPendingCommandsAsync()); }

// What the step before left to paint and lay is done before the next one
// is timed, so that each pays only for itself.
void finishPendingWork() {
  idle_wait::forMs(300);
}

// Pen-up to the stored row, and the same stroke written by the store alone;
// each up to the paint that shows what it changed.
void BM_ToolDrawCommit(benchmark::State& state) {
  openOnce();
  FrameTimes commits;
  FrameTimes inserts;
  FrameTimes commitCpu;
  FrameTimes insertCpu;
  for (auto _ : state) {
    const int pointer = nextPointer++;
    send(Phase::down, pointer, {100, 600}, 0.5);
    for (int i = 1; i <= 200; ++i) send(Phase::move, pointer, {100.0 + i, 600 + 8 * std::sin(i / 9.0)}, 0.5);
    finishPendingWork();
    double cpuBefore = threadCpuMs();
    commits.time(state, [&] {
      send(Phase::up, pointer, {300, 600}, 0);
      waitForCommands();
      QCoreApplication::processEvents();
    });
    commitCpu.add(threadCpuMs() - cpuBefore);
    const auto& page = tool->documentStrokes(pdf_view_scene::Scene::filePathName).page(1);
    auto copy = std::make_shared<DrawPath>(page.back()->copyWith({.id = QStringLiteral("insert-%1").arg(pointer)}));
    finishPendingWork();
    QElapsedTimer timer;
    timer.start();
    cpuBefore = threadCpuMs();
    QCoro::waitFor(scene->strokes->addPathAsync(pdf_view_scene::Scene::filePathName, {copy}));
    QCoreApplication::processEvents();
    inserts.add(double(timer.nsecsElapsed()) / 1e6);
    insertCpu.add(threadCpuMs() - cpuBefore);
  }
  BenchTargets targets(state);
  state.counters["commit_p50_ms"] = commits.percentile(0.5);
  state.counters["insert_p50_ms"] = inserts.percentile(0.5);
  targets.report("p50_ratio", commits.percentile(0.5) / std::max(inserts.percentile(0.5), 1e-6), 2);
  targets.report("p99_ratio", commits.percentile(0.99) / std::max(inserts.percentile(0.99), 1e-6), 2);
  state.counters["commit_cpu_p50_ms"] = commitCpu.percentile(0.5);
  state.counters["insert_cpu_p50_ms"] = insertCpu.percentile(0.5);
  targets.report("cpu_p50_ratio", commitCpu.percentile(0.5) / std::max(insertCpu.percentile(0.5), 1e-6), 2);
}
BENCHMARK(BM_ToolDrawCommit)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The scene's strokes fill rows across the page; a partial eraser sweeps
// down through all of them.
void BM_ToolDrawPartialErase(benchmark::State& state) {
  openOnce();
  scene->strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  FrameTimes moves;
  // The UI thread's own share of a move: on a loaded machine the rest is
  // the thread waiting for a core.
  FrameTimes moveCpu;
  FrameTimes flushes;
  for (auto _ : state) {
    const int pointer = nextPointer++;
    send(Phase::down, pointer, {60, 110}, 0.5, PointerKind::invertedStylus);
    for (int i = 0; i < 1000; ++i) {
      const QPointF at(60 + (i % 20) * 24, 110 + (i / 20) * 13.2);
      const double cpuBefore = threadCpuMs();
      moves.time(state, [&] { send(Phase::move, pointer, at, 0.5, PointerKind::invertedStylus); });
      moveCpu.add(threadCpuMs() - cpuBefore);
    }
    flushes.time(state, [&] {
      send(Phase::up, pointer, {540, 780}, 0, PointerKind::invertedStylus);
      waitForCommands();
    });
  }
  BenchTargets targets(state);
  targets.report("move_p50_ms", moves.percentile(0.5), 2);
  targets.report("move_p99_ms", moves.percentile(0.99), 4);
  state.counters["move_cpu_p50_ms"] = moveCpu.percentile(0.5);
  state.counters["move_cpu_p99_ms"] = moveCpu.percentile(0.99);
  state.counters["flush_ms"] = flushes.percentile(0.5);
}
BENCHMARK(BM_ToolDrawPartialErase)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
