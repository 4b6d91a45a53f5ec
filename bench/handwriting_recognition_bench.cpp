// Handwriting recognition through the zinnia backend with the installed
// model, the line split of a page of strokes, and realtime beautification
// of a written line from the moment its idle timer fires to the commit of
// its glyphs, recognised by the plug-in over the application's channel.
#include "bench_targets.h"
#include "controllers/beautified_handwriting_controller_impl.h"
#include "controllers/beautified_handwriting_recognition_service_impl.h"
#include "controllers/realtime_beautify_controller_impl.h"
#include "database_benchmark_main.h"
#include "plugin/glyphwell_plugin.h"
#include "plugin/zinnia_recognizer_backend.h"
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"
#include "support/fake_document_controller.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "utils/app_engine.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

RecognitionStroke segment(float x0, float y0, float x1, float y1) {
  RecognitionStroke stroke;
  for (int i = 0; i <= 16; ++i) {
    const float t = float(i) / 16;
    stroke.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 0.5f});
  }
  return stroke;
}

// A line of characters written with two strokes each (十), strokeCount in all.
RecognitionRequest lineOf(int strokeCount) {
  RecognitionRequest request;
  for (int i = 0; i < strokeCount; ++i) {
    const float x = float(i / 2) * 130;
    request.strokes.push_back(i % 2 == 0 ? segment(x, 50, x + 100, 50) : segment(x + 50, 0, x + 50, 100));
  }
  request.width = float(strokeCount / 2) * 130;
  request.height = 100;
  return request;
}

void BM_OpenTheModel(benchmark::State& state) {
  double slowestMs = 0;
  for (auto _ : state) {
    ZinniaRecognizerBackend backend(ZinniaRecognizerBackend::modelDirectory());
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(backend.recognize(lineOf(1), QStringLiteral("Simplified Chinese")));
    slowestMs = std::max(slowestMs, timer.nsecsElapsed() / 1e6);
  }
  BenchTargets(state).report("open_and_first_recognition_ms", slowestMs, 500);
}
BENCHMARK(BM_OpenTheModel)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RecogniseALine(benchmark::State& state) {
  ZinniaRecognizerBackend backend(ZinniaRecognizerBackend::modelDirectory());
  const RecognitionRequest line = lineOf(int(state.range(0)));
  backend.recognize(line, QStringLiteral("Simplified Chinese"));
  double slowestMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(backend.recognize(line, QStringLiteral("Simplified Chinese")));
    slowestMs = std::max(slowestMs, timer.nsecsElapsed() / 1e6);
  }
  // Ten characters are twenty of these strokes.
  if (state.range(0) == 20) BenchTargets(state).report("ten_character_line_ms", slowestMs, 150);
  else state.counters["slowest_ms"] = slowestMs;
}
BENCHMARK(BM_RecogniseALine)->Arg(5)->Arg(20)->Arg(50)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SplitAPageIntoLines(benchmark::State& state) {
  DrawPathList strokes;
  for (int i = 0; i < 2000; ++i) {
    const double x = (i % 100) * 6.0, y = (i / 100) * 30.0;
    strokes.push_back(std::make_shared<DrawPath>(DrawPath::Init{
        .id = QString::number(i), .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = 1,
        .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 1,
        .opacity = 100, .points = StrokePointList::make({{x, y, 0.5}, {x + 4, y + 12, 0.5}}),
        .positionType = EPositionType::pdfPage, .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 4, .height = 12}));
  }
  double slowestMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(BeautifiedHandwritingStrokeGeometry::_splitPathsIntoLines(strokes));
    slowestMs = std::max(slowestMs, timer.nsecsElapsed() / 1e6);
  }
  BenchTargets(state).report("split_2000_strokes_ms", slowestMs, 100);
}
BENCHMARK(BM_SplitAPageIntoLines)->Iterations(5)->Unit(benchmark::kMillisecond);

// Notes when a realtime idle timer fires: the application sees every timer
// event of the GUI thread before the timer does.
class IdleTimerFireClock : public QObject {
 public:
  explicit IdleTimerFireClock(const QElapsedTimer& clock) : _clock(clock) { qApp->installEventFilter(this); }
  ~IdleTimerFireClock() override { qApp->removeEventFilter(this); }

  std::optional<qint64> firedAtNs;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto* timer = qobject_cast<QTimer*>(watched);
    if (event->type() == QEvent::Timer && timer && timer->isSingleShot() &&
        timer->interval() == RealtimeBeautifyControllerImpl::idleMs) {
      firedAtNs = _clock.nsecsElapsed();
    }
    return false;
  }

 private:
  const QElapsedTimer& _clock;
};

std::shared_ptr<DrawPath> penStroke(const QString& surface, const QString& id, double x0, double y0, double x1,
                                    double y1) {
  std::vector<StrokePoint> points;
  for (int i = 0; i <= 16; ++i) points.push_back({x0 + (x1 - x0) * i / 16, y0 + (y1 - y0) * i / 16, 0.5});
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = id, .studySetId = "bench-set", .filePathName = surface, .layerId = "l", .pageNumber = 1,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 1,
      .opacity = 100, .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::pdfPage,
      .offsetXOfPage = 0, .offsetYOfPage = 0, .width = std::abs(x1 - x0), .height = std::abs(y1 - y0)});
}

// Ten 十 side by side on the surface's first page.
DrawPathList tenCharacterLine(const QString& surface) {
  DrawPathList line;
  for (int i = 0; i < 10; ++i) {
    const double x = i * 130.0;
    line.push_back(penStroke(surface, QStringLiteral("across-%1").arg(i), x, 150, x + 100, 150));
    line.push_back(penStroke(surface, QStringLiteral("down-%1").arg(i), x + 50, 100, x + 50, 200));
  }
  return line;
}

// The realtime controller with its real collaborators over the benchmark's
// database, switched on, its recognition served by the plug-in.
class RealtimeBeautifyScene {
 public:
  RealtimeBeautifyScene() {
    AppEngine::attach(&_engine);
    GlyphwellPlugin::RegisterWithRegistrar(_engine.registrarForPlugin(QStringLiteral("glyphwell")));
    tk::Container::instance().put<DrawController>(_strokes);
    tk::Container::instance().put<BeautifiedHandwritingController>(_glyphs);
    QCoro::waitFor(_strokes->settingsLoadedAsync());
    _glyphs->onInit();
    _controller->onInit();
    QCoro::waitFor(_controller->settingsLoadedAsync());
    QCoro::waitFor(_controller->setEnabledAsync(true));
  }
  ~RealtimeBeautifyScene() {
    QCoro::waitFor(_controller->setEnabledAsync(false));
    tk::Container::instance().remove<BeautifiedHandwritingController>(true);
    tk::Container::instance().remove<DrawController>(true);
    AppEngine::attach(nullptr);
  }

  // Writes a line on a fresh surface and answers the milliseconds from its
  // idle timer's fire to the glyphs in the store; nothing when no glyph
  // came within 10 seconds.
  std::optional<double> fireToCommitMs() {
    const QString surface = QStringLiteral("page-%1.pdf").arg(++_lines);
    QElapsedTimer clock;
    clock.start();
    IdleTimerFireClock fire(clock);
    std::optional<qint64> committedAtNs;
    const tk::Subscription commit = _glyphs->glyphStateRevision.subscribe([&](qint64) {
      if (!committedAtNs && !_glyphs->getDocumentGlyphs(surface).empty()) committedAtNs = clock.nsecsElapsed();
    });
    if (!QCoro::waitFor(_commands->commandAddDrawPathAsync(tenCharacterLine(surface)))) return std::nullopt;
    // Wakes the wait below now and then, so that it ends on time.
    QTimer tick;
    tick.start(100);
    while (!committedAtNs && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!committedAtNs || !fire.firedAtNs) return std::nullopt;
    return double(*committedAtNs - *fire.firedAtNs) / 1e6;
  }

 private:
  QWidget _view;
  tk::Engine _engine{&_view};
  std::shared_ptr<DrawController> _strokes =
      std::make_shared<DrawController>(StudySet{.id = "bench-set", .name = {}, .dir = {}});
  std::shared_ptr<BeautifiedHandwritingControllerImpl> _glyphs =
      std::make_shared<BeautifiedHandwritingControllerImpl>(StudySet{.id = "bench-set", .name = {}, .dir = {}});
  std::shared_ptr<CommandManager> _commands = std::make_shared<CommandManager>();
  std::shared_ptr<RealtimeBeautifyControllerImpl> _controller =
      std::make_shared<RealtimeBeautifyControllerImpl>(RealtimeBeautifyControllerImpl::Collaborators{
          .recognition = std::make_shared<BeautifiedHandwritingRecognitionServiceImpl>(),
          .commands = _commands,
          .glyphs = _glyphs,
          .documents = std::make_shared<FakeDocumentController>(),
          .strokes = _strokes});
  int _lines = 0;
};

// The first line opens the model; the figure is the slowest of the lines
// after it.
void BM_CommitALineAfterThePause(benchmark::State& state) {
  RealtimeBeautifyScene scene;
  if (!scene.fireToCommitMs()) state.SkipWithError("the first line gave no glyphs");
  double slowestMs = 0;
  for (auto _ : state) {
    const std::optional<double> ms = scene.fireToCommitMs();
    if (!ms) state.SkipWithError("a line gave no glyphs");
    slowestMs = std::max(slowestMs, ms.value_or(0));
  }
  state.counters["ten_character_fire_to_commit_ms"] = slowestMs;
}
BENCHMARK(BM_CommitALineAfterThePause)->Iterations(5)->Unit(benchmark::kMillisecond);

// The workspace prewarms its recogniser after its first frame: a line
// written two seconds later finds the model open, and is recognised as
// fast as any later line.
void BM_RecogniseTheFirstLineTwoSecondsAfterThePrewarm(benchmark::State& state) {
  double slowestMs = 0;
  for (auto _ : state) {
    QWidget view;
    tk::Engine engine{&view};
    AppEngine::attach(&engine);
    GlyphwellPlugin::RegisterWithRegistrar(engine.registrarForPlugin(QStringLiteral("glyphwell")));
    const auto recognition = std::make_shared<BeautifiedHandwritingRecognitionServiceImpl>();
    tk::detach(recognition->prewarmAsync(), QStringLiteral("the prewarm"));
    QElapsedTimer written;
    written.start();
    while (written.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer timer;
    timer.start();
    const BeautifiedHandwritingRecognitionResult result =
        QCoro::waitFor(recognition->recognizeAsync(tenCharacterLine(QStringLiteral("first.pdf"))));
    slowestMs = std::max(slowestMs, timer.nsecsElapsed() / 1e6);
    if (result.text.isEmpty()) state.SkipWithError("the line gave no text");
    AppEngine::attach(nullptr);
  }
  BenchTargets(state).report("first_line_2s_after_prewarm_ms", slowestMs, 150);
}
BENCHMARK(BM_RecogniseTheFirstLineTwoSecondsAfterThePrewarm)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QApplication>(argc, argv); }
