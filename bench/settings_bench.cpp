// The settings screen's first show, and a key through the workspace's
// shortcut scope to its dispatched action with 50 bindings stored.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <chrono>
#include <memory>

#include "bench_targets.h"
#include "controllers/settings_controller.h"
#include "controllers/stroke_prediction_controller.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "middlewares/local_storage.h"
#include "pages/settings/settings_page.h"
#include "pages/study/shortcuts/shortcut_gesture_controller.h"
#include "pages/study/shortcuts/shortcut_input_scope.h"
#include "toolkit/di/container.h"
#include "widget_frames.h"

#include <QCoroTask>

namespace {

// Counts the dispatched actions instead of running them.
class CountingActions : public ShortcutGestureController {
 public:
  CountingActions() : ShortcutGestureController({}) {}
  // Both hooks are emptied so that the base class's own start and close work stays out of the
  // benchmark.
  void onInit() override {}
  void onClose() override {}
  // There is no suspension before the increment, so the count has risen by the time the call
  // returns. The waiting loop in the key benchmark relies on this counter.
  QCoro::Task<> executeActionAsync(ShortcutGestureAction, QString) override {
    ++count;
    co_return;
  }
  int count = 0;
};

void BM_SettingsPageFirstShow(benchmark::State& state) {
  tk::Container& container = tk::Container::instance();
  container.put(std::make_shared<SettingsController>(), true);
  container.put(std::make_shared<StrokePredictionController>(), true);
  // Allocated once, outside the timed span, and painted over by each show.
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  FrameTimes times;
  for (auto _ : state) {
    times.time(state, [&] {
      // The page lives inside the timed lambda, so building, showing, painting and destroying it
      // all count, and each iteration starts from a new page.
      SettingsPage page;
      page.resize(1280, 800);
      page.show();
      paintFrame(page, frame);
    });
  }
  BenchTargets targets(state);
  targets.report("first_show_p50_ms", times.percentile(0.5), 150);
  targets.report("first_show_max_ms", times.percentile(1.0), 150);
}

// 50 bindings of letters and digits with modifiers; the pressed key is the
// last one, found after all the others.
QList<ShortcutBinding> fiftyBindings() {
  QList<ShortcutBinding> bindings;
  for (int n = 0; n < 50; ++n) {
    ShortcutBinding binding{QStringLiteral("b%1").arg(n), {}, ShortcutGestureAction::toggleEraser};
    // The letter repeats after 26 and the modifier value then steps up: n = 25 gives 'z' with 1, n
    // = 26 gives 'a' with 2, n = 49 gives 'x' with 2. No two bindings share a trigger.
    binding.trigger.keyId = 'a' + n % 26;
    binding.trigger.modifiers = n / 26 + 1;
    bindings.append(binding);
  }
  return bindings;
}

void BM_KeyToDispatchedActionWith50Bindings(benchmark::State& state) {
  const auto counting = std::make_shared<CountingActions>();
  // Registered under the base type, so a lookup of ShortcutGestureController finds the counting
  // subclass.
  tk::Container::instance().put<ShortcutGestureController>(counting);
  bool saved = false;
  // The flag is passed as a parameter, not captured: the lambda is a temporary, and a coroutine
  // that resumed later would find its captures gone.
  [](bool& done) -> QCoro::Task<> {
    co_await LocalStorage::saveShortcutBindingsAsync(fiftyBindings());
    done = true;
  }(saved);
  QWidget page;
  auto* scope = new ShortcutInputScope(&page);
  page.show();
  page.setFocus();
  while (!saved || scope->bindings().size() != 50) QCoreApplication::processEvents();
  // The last binding: 'x' with Alt (n = 49).
  const Qt::Key key = Qt::Key(Qt::Key_A + 49 % 26);
  FrameTimes times;
  for (auto _ : state) {
    // Read anew for each press, so the loop below ends on this press's action and not on an
    // earlier one.
    const int before = counting->count;
    times.time(state, [&] {
      QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
      QApplication::sendEvent(&page, &press);
      while (counting->count == before) QCoreApplication::processEvents();
    });
    // Sent outside the timed span; it ends the key press before the next iteration presses the
    // same key again.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::AltModifier);
    QApplication::sendEvent(&page, &release);
  }
  BenchTargets targets(state);
  targets.report("dispatch_p50_ms", times.percentile(0.5), 1);
  // Of 2000 presses about 20 may be slower than this figure.
  targets.report("dispatch_p99_ms", times.percentile(0.99), 1);
  tk::Container::instance().remove<ShortcutGestureController>(true);
}

BENCHMARK(BM_SettingsPageFirstShow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_KeyToDispatchedActionWith50Bindings)->Unit(benchmark::kMillisecond)->Iterations(2000)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
