// Typing into a text box that holds 5,000 characters of mixed styles: one
// key press laid out and painted, as the in-place editor does it, at the end
// of the text and near its start (where the whole text below the caret
// could flow anew). Target: p99 under 8 ms.
#include "bench_targets.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "thread_cpu_time.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCharacters = 5000;
constexpr int kKeys = 300;

// Runs of 40 characters, each run another size, weight or colour.
StyledCharacterList styledText() {
  const QString sample = QStringLiteral("学习笔记 Styled text for the typing benchmark. ");
  StyledCharacterList characters;
  characters.reserve(kCharacters);
  for (int index = 0; index < kCharacters; ++index) {
    const int run = index / 40;
    TextStyle style = TextEditorController::defaultStyle();
    style.fontSize = 14.0 + run % 4 * 2;
    style.fontWeight = run % 3 == 0 ? 700 : 400;
    style.color = run % 2 == 0 ? 0xFF1F2937u : 0xFFD32F2Fu;
    characters.emplace_back(QString(sample[index % sample.size()]), style);
  }
  return characters;
}

// The benchmark's argument is the character the caret starts before; -1
// is the end of the text.
void BM_TypingACharacterInto5000StyledCharacters(benchmark::State& state) {
  QWidget page;
  page.resize(1200, 1600);
  page.show();
  auto controller = std::make_shared<TextEditorController>(TextEditorController::defaultStyle());
  TextEditorOverlay overlay(page, controller,
                            {.topLeft = page.mapToGlobal(QPointF(40, 40)), .characters = styledText(),
                             .size = QSizeF(1000, 1400), .zoom = 1, .rotationRadians = 0,
                             .initialLocalPos = std::nullopt, .onClose = {}, .onStyleChosen = {}});
  if (state.range(0) >= 0) controller->moveCaret(int(state.range(0)));
  QCoreApplication::processEvents();
  FrameTimes frames;
  // What the key costs the UI thread, which other work on the machine
  // blurs far less than the wall time.
  FrameTimes cpu;
  int typed = 0;
  for (auto _ : state) {
    const double cpuBefore = threadCpuMs();
    frames.time(state, [&] {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QCoreApplication::sendEvent(&overlay, &key);
      // The event loop paints what the edit changed, as on screen.
      QCoreApplication::processEvents();
    });
    cpu.add(threadCpuMs() - cpuBefore);
    ++typed;
  }
  state.counters["characters"] = double(controller->characters().size());
  state.counters["typed"] = typed;
  BenchTargets targets(state);
  targets.report("p50_ms", frames.percentile(0.5), 8);
  targets.report("p99_ms", frames.percentile(0.99), 8);
  targets.report("cpu_p50_ms", cpu.percentile(0.5), 8);
  targets.report("cpu_p99_ms", cpu.percentile(0.99), 8);
}
BENCHMARK(BM_TypingACharacterInto5000StyledCharacters)
    ->Arg(-1)
    ->Arg(100)
    ->Iterations(kKeys)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
