// The card editor over a card of 20 contents, 10 typed texts and 10
// canvases of 500 strokes each: the time to its first frame, a pen sample
// to its painted live stroke in the selected canvas against the same canvas
// shown alone, a typed key to its painted frame, and how often a 2-second
// slider drag writes the tool settings row.
#include "../tools/idle_wait.h"
#include "../tests/support/fake_document_controller.h"
#include "../tools/pdf_view_scene.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "controllers/card_canvas_tool_state.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "pages/study/card_rich_text_canvas.h"
#include "pages/study/card_rich_text_editor.h"
#include "utils/card_canvas_file_name.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cmath>
#include <memory>

namespace {

using Phase = DrawingPointerEvent::Phase;
using pdf_view_scene::wait;

// Setup uses only the sum of these two. Even indexes become canvases and odd ones texts, so the
// counts hold only while the two are equal.
constexpr int kCanvases = 10;
constexpr int kTexts = 10;
constexpr int kStrokesPerCanvas = 500;

// State shared by the benchmarks. A non-null scene marks the setup as done.
std::unique_ptr<pdf_view_scene::Scene> scene;
std::shared_ptr<CommandManager> commands;
std::shared_ptr<PdfCardControllerImpl> cards;
std::shared_ptr<DocCardWithDetail> card;
std::unique_ptr<QWidget> window;

void settle(int ms) {
  idle_wait::forMs(ms);
}

// Point x runs from 0 to 5.9 and y from about 0.5 to 2.5, inside the 6 by 3 box. The index shifts
// the wave and picks a cell in a 20-column grid: index 499 lands in column 19, row 24, at offset
// 114, 96. The integer division is intended.
std::shared_ptr<DrawPath> strokeOn(const QString& scope, int index) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 60; ++i) points.push_back({i * 0.1, 1.5 + std::sin(i * 0.3 + index), 0.5});
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = scope + QString::number(index), .studySetId = scene->studySet.id, .filePathName = scope,
      .layerId = QString(), .pageNumber = 1, .brushType = EBrushType::ballPoitPen, .pathType = EPathType::path,
      .color = 0xFF202020, .baseStrokeWidth = 0.35, .opacity = 255, .points = StrokePointList::make(std::move(points)),
      .positionType = EPositionType::canvas, .offsetXOfPage = (index % 20) * 6.0, .offsetYOfPage = (index / 20) * 4.0,
      .width = 6, .height = 3});
}

// The window goes first, taking any child dialog with it while the controllers are still
// registered. The shared pointers held here follow, and the scene goes last because controllers
// were built from its study set.
void closeAll() {
  window.reset();
  auto& container = tk::Container::instance();
  container.remove<PdfCardController>(true);
  container.remove<InfiniteCanvasController>(true);
  container.remove<CommandManager>(true);
  container.remove<LaserPointerController>(true);
  container.remove<DocumentZoomOverlayController>(true);
  container.remove<DocumentController>(true);
  card.reset();
  cards.reset();
  commands.reset();
  scene.reset();
}

void prepareOnce() {
  if (scene) return;
  scene = std::make_unique<pdf_view_scene::Scene>(pdf_view_scene::Content{.strokes = 0});
  auto& container = tk::Container::instance();
  auto documents = std::make_shared<FakeDocumentController>();
  documents->studySet = scene->studySet;
  container.put<DocumentController>(documents);
  container.put(std::make_shared<DocumentZoomOverlayController>());
  container.put(std::make_shared<LaserPointerController>());
  commands = container.put(std::make_shared<CommandManager>());
  container.put<InfiniteCanvasController>(std::make_shared<InfiniteCanvasControllerImpl>(scene->studySet, documents));
  cards = std::make_shared<PdfCardControllerImpl>(scene->studySet);
  wait(cards->initAsync());
  container.put<PdfCardController>(cards);
  // The finger mode is set only once the stored settings have finished loading, so that loading
  // cannot come in after it.
  wait(scene->strokes->settingsLoadedAsync());
  scene->strokes->drawMode.set(DrawMode::finger);
  card = std::make_shared<DocCardWithDetail>();
  card->card.id = "card";
  card->card.studysetId = scene->studySet.id;
  for (int i = 0; i < kCanvases + kTexts; ++i) {
    DocCardContent row;
    // Two-digit padding gives content-00 to content-19. The benchmarks look contents up by these
    // literal ids, so content-00 and content-02 must stay canvases and content-01 a text.
    row.id = QStringLiteral("content-%1").arg(i, 2, 10, QChar(u'0'));
    row.cardId = "card";
    row.studysetId = scene->studySet.id;
    row.sortIndex = i;
    row.type = i % 2 == 0 ? EPickType::canvas : EPickType::textInput;
    row.pickText = row.type == EPickType::textInput ? QStringLiteral("第%1段 text").arg(i) : QString();
    // The stroke grid reaches 120 by 99, so it fits this size. More strokes or wider cells would
    // need a larger canvas.
    if (row.type == EPickType::canvas) row.position = encodeCardCanvasContentSize({127, 105.83333333333333});
    card->contents.push_back(std::make_shared<DocCardContentEx>(row));
    card->card.contentIds << row.id;
    // Canvases add an empty title, which keeps titles and content ids aligned index by index.
    card->card.title << row.pickText;
    if (row.type != EPickType::canvas) continue;
    // The strokes are filed under the name derived from the content id. The standalone view
    // derives the same name to find them.
    const QString scope = CardCanvasFileName::fromContentId(row.id);
    DrawPathList strokes;
    for (int s = 0; s < kStrokesPerCanvas; ++s) strokes.push_back(strokeOn(scope, s));
    wait(scene->strokes->addPathAsync(scope, strokes));
  }
  wait(cards->addNewDocCardAsync(card));
  window = std::make_unique<QWidget>();
  window->resize(1280, 900);
  window->show();
  settle(300);
  // Runs while the application object is being destroyed. Left to static destruction, the window
  // would outlive it, which Qt does not allow for widgets.
  qAddPostRoutine(closeAll);
}

// The repaint paints at once instead of waiting for the event loop, so timing this call includes
// the first frame. The caller deletes the dialog.
CardEditDialog* openEditor() {
  auto* dialog = new CardEditDialog(card, window.get());
  dialog->open();
  dialog->repaint();
  return dialog;
}

// The view is looked up again on each check because it may not exist yet when the dialog has just
// opened.
void waitCanvasReady(CardEditDialog& dialog, const QString& id) {
  idle_wait::until([&] { return dialog.canvasView(id) && dialog.canvasView(id)->isReady(); }, 30000);
  settle(300);
}

void BM_OpenEditorOn20Contents(benchmark::State& state) {
  prepareOnce();
  FrameTimes frames;
  for (auto _ : state) {
    CardEditDialog* dialog = nullptr;
    // Only opening and painting are timed. Waiting for the canvas and deleting the dialog come
    // afterwards, so one opening does not overlap the next.
    frames.time(state, [&] { dialog = openEditor(); });
    state.PauseTiming();
    waitCanvasReady(*dialog, "content-00");
    delete dialog;
    settle(100);
    state.ResumeTiming();
  }
  BenchTargets targets(state);
  targets.report("first_frame_p50_ms", frames.percentile(0.5), 200);
  targets.report("first_frame_max_ms", frames.percentile(1.0), 200);
}
BENCHMARK(BM_OpenEditorOn20Contents)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One pen sample and the repaint that shows it, in a canvas of the editor
// and in the same canvas shown alone.
double penSampleP99(InfiniteCanvasView& view, benchmark::State* state) {
  // Six strokes of 40 moves give 240 samples for the percentile.
  FrameTimes frames;
  for (int stroke = 0; stroke < 6; ++stroke) {
    const auto at = [&](QPointF canvas) { return *view._canvasToGlobal(canvas); };
    // Points are given in canvas coordinates and mapped through the view, so the same stroke is
    // drawn wherever the widget sits. The view must be ready for that mapping.
    const auto event = [&](Phase phase, QPointF canvas) {
      const QPointF global = at(canvas);
      return DrawingPointerEvent{PointerKind::mouse, phase, 1, 500 + stroke, view.mapFromGlobal(global), global, 1, 0, 1,
                                 phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
    };
    // Strokes start 8 apart, from y 10 to y 50, and wave by at most 1, so they never cross.
    // Calling the handlers directly keeps Qt's event delivery out of the measurement.
    view._handlePointerDown(event(Phase::down, {10, 10.0 + stroke * 8}), InfiniteCanvasToolType::pen);
    for (int i = 1; i <= 40; ++i) {
      const auto sample = event(Phase::move, {10.0 + i * 2, 10.0 + stroke * 8 + std::sin(i * 0.4)});
      const auto start = std::chrono::steady_clock::now();
      view._handlePointerMove(sample);
      view.repaint();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      frames.add(took.count());
      // The library adds these up, so the reported time of the single iteration is the sum over
      // 240 samples. The standalone run passes null and adds nothing.
      if (state) state->SetIterationTime(took.count() / 1000);
    }
    // The stroke's completion is awaited outside the timed part, before the next stroke begins.
    QCoro::waitFor(view._handlePointerUp(event(Phase::up, {90, 10.0 + stroke * 8})));
    settle(50);
  }
  return frames.percentile(0.99);
}

void BM_PenSampleToPaintInTheEditor(benchmark::State& state) {
  prepareOnce();
  CardEditDialog* dialog = openEditor();
  waitCanvasReady(*dialog, "content-00");
  double inEditor = 0;
  for (auto _ : state) inEditor = penSampleP99(*dialog->canvasView("content-00"), &state);
  wait(commands->commandUndoAsync());
  delete dialog;
  settle(200);
  // content-02 holds the same 500 stroke shapes as content-00 but none of the strokes just drawn.
  // With the editor's scale locked in, both runs paint comparable work.
  InfiniteCanvasView alone({.filePathName = CardCanvasFileName::fromContentId("content-02"),
                            .persistViewportMatrix = false,
                            .lockViewport = true,
                            .lockedViewportScale = CardEditDialog::canvasScale});
  alone.resize(520, 300);
  alone.show();
  idle_wait::until([&] { return alone.isReady(); }, 30000);
  settle(300);
  const double aloneP99 = penSampleP99(alone, nullptr);
  // Pending commands finish before the local view is destroyed on return.
  wait(commands->waitForPendingCommandsAsync());
  state.counters["alone_p99_ms"] = aloneP99;
  BenchTargets targets(state);
  targets.report("editor_p99_ms", inEditor, 16);
}
BENCHMARK(BM_PenSampleToPaintInTheEditor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TypingAKey(benchmark::State& state) {
  prepareOnce();
  CardEditDialog* dialog = openEditor();
  waitCanvasReady(*dialog, "content-00");
  dialog->_selectTextContent("content-01");
  settle(300);
  auto* editor = dynamic_cast<CardRichTextEditor*>(dialog->findChild<QWidget*>("card_rich_text_editor_content-01"));
  FrameTimes frames;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      const auto start = std::chrono::steady_clock::now();
      // sendEvent delivers synchronously and needs no keyboard focus, so the key is handled before
      // the repaint below.
      if (editor && editor->canvas()) QCoreApplication::sendEvent(editor->canvas(), &press);
      dialog->repaint();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      frames.add(took.count());
      state.SetIterationTime(took.count() / 1000);
    }
  }
  // Shows whether the keys reached the draft, since without an editor the loop times bare
  // repaints. It must be read before the dialog is deleted.
  state.counters["draft_characters"] = double(dialog->textDrafts().at("content-01").size());
  delete dialog;
  settle(200);
  BenchTargets targets(state);
  targets.report("key_p99_ms", frames.percentile(0.99), 16);
}
BENCHMARK(BM_TypingAKey)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 120 moves of a width slider over 2 seconds, each saving.
void BM_SliderDragWrites(benchmark::State& state) {
  prepareOnce();
  double writes = 0;
  for (auto _ : state) {
    auto tools = std::make_shared<CardCanvasToolState>();
    wait(tools->loadSettingsAsync());
    // Taken after loading, so only writes started by the drag and the final save count.
    const qint64 before = tools->writesStarted();
    QElapsedTimer timer;
    timer.start();
    for (int move = 0; move < 120; ++move) {
      tools->penSetting.strokeWidth.set(0.1 + move * 0.015);
      // Not awaited, so the next move can arrive while a save is still under way, as in a real
      // drag.
      tools->saveSettingsAsync();
      // Deadlines count from the start of the drag, so delays do not add up: move 0 waits until 16
      // ms, move 2 until 50 and move 119 until 2000.
      idle_wait::until([&] { return timer.elapsed() >= (move + 1) * 2000 / 120; }, 2000);
    }
    // The last save is awaited so that its write is counted. The lambda lives until the wait
    // returns, which keeps its captured pointer valid inside the coroutine.
    wait([tools]() -> QCoro::Task<void> { co_await tools->saveSettingsAsync(); }());
    writes = double(tools->writesStarted() - before);
  }
  BenchTargets targets(state);
  targets.report("row_writes", writes, 10);
}
// The time here is about two seconds by design; the write count is the result.
BENCHMARK(BM_SliderDragWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
