// The review session's scratch board holding 500 pen strokes: each pen
// sample of a new stroke with the repaint that shows it, through the
// board's own pointer handling, with the application's drawing settings.
#include "../tools/idle_wait.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "thread_cpu_time.h"
#include "controllers/draw_controller.h"
#include "controllers/review_draft_controller.h"
#include "pages/review/review_draft_board.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

constexpr int kStrokes = 500;

void settle(int ms) {
  idle_wait::forMs(ms);
}

// A word-sized wave of 40 samples, written straight into the controller.
void writeStroke(ReviewDraftController& board, QPointF origin, int seed) {
  board.handlePointerDown(origin, false, {}, 1, 0, 1);
  for (int i = 1; i <= 40; ++i) board.handlePointerMove(origin + QPointF(i * 0.6, 3 * std::sin(i * 0.35 + seed)));
  board.handlePointerUp();
}

void sendMouse(QWidget& target, QEvent::Type type, QPointF at) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, target.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
}

void BM_PenSampleToPaintOn500Strokes(benchmark::State& state) {
  auto draw = tk::Container::instance().put(std::make_shared<DrawController>());
  ReviewDraftBoard board;
  board.resize(900, 700);
  board.show();
  auto controller = tk::Container::instance().find<ReviewDraftController>();
  controller->setCurrentTool(ReviewDraftTool::pen);
  // Strokes fill the visible board, so every frame draws them all.
  for (int i = 0; i < kStrokes; ++i) writeStroke(*controller, QPointF(-400 + (i % 20) * 38, -300 + (i / 20) * 22), i);
  board.repaint();
  settle(500);
  // Set once choosing the pen has loaded the settings: a mouse writes.
  draw->drawMode.set(DrawMode::finger);
  FrameTimes frames;
  FrameTimes cpu;
  for (auto _ : state) {
    for (int stroke = 0; stroke < 5; ++stroke) {
      const QPointF start(100, 100 + stroke * 90);
      sendMouse(board, QEvent::MouseButtonPress, start);
      for (int i = 1; i <= 60; ++i) {
        const double cpuBefore = threadCpuMs();
        frames.time(state, [&] {
          sendMouse(board, QEvent::MouseMove, start + QPointF(i * 8, 20 * std::sin(i * 0.2)));
          board.repaint();
        });
        cpu.add(threadCpuMs() - cpuBefore);
      }
      sendMouse(board, QEvent::MouseButtonRelease, start + QPointF(480, 0));
      settle(50);
    }
  }
  BenchTargets targets(state);
  state.counters["strokes"] = double(controller->strokes.value().size());
  state.counters["frame_p50_ms"] = frames.percentile(0.5);
  // The UI thread's own time: what a machine loaded by other work blurs less.
  state.counters["frame_cpu_p99_ms"] = cpu.percentile(0.99);
  targets.report("frame_p99_ms", frames.percentile(0.99), 16);
  tk::Container::instance().remove<ReviewDraftController>(true);
  tk::Container::instance().remove<DrawController>(true);
}
BENCHMARK(BM_PenSampleToPaintOn500Strokes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
