// An infinite canvas holding 10,000 strokes of 100 points (1,000,000
// points) and 1,000 tapes, beside an empty one: the frames of a pan and the
// frame after a zoom settles, there and on a canvas of 20,000 strokes, at
// device pixel ratio 1 and 2; a pen sample to its painted live stroke on
// both canvases, one eraser move in the dense area and the commit of an
// erase that replaces 200 strokes; a 400 × 400 mm rectangle of 5,000
// strokes drawn into a JPEG picture, their outlines built before or not; a
// lasso over all 10,000 strokes, the frames of a drag of 2,000 selected
// ones against a pan of the canvas unselected, and a paste of 2,000 copied
// strokes.
#include "../tools/idle_wait.h"
#include "support/empty_system_clipboard.h"
#include "support/one_layer_controller.h"
#include "../tools/pdf_view_scene.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "paint_passes.h"
#include "stall_monitor.h"
#include "thread_cpu_time.h"
#include "gui_benchmark_main.h"
#include "controllers/document_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/tape_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/missing_geometry_builder.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "utils/draw_path_info_of.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWheelEvent>

#include <chrono>

#include <cmath>
#include <memory>

namespace {

using Phase = DrawingPointerEvent::Phase;

const QString kDense = QStringLiteral("dense.canvas");
const QString kEmpty = QStringLiteral("empty.canvas");
const QString kTwiceAsDense = QStringLiteral("twice-as-dense.canvas");
constexpr int kStrokes = 10000;
constexpr double kRowMm = 5;
constexpr int kPoints = 100;
constexpr int kTapes = 1000;

// Only what the canvas reads of the document pane.
class CanvasDocuments : public DocumentController {
 public:
  explicit CanvasDocuments(StudySet set) : _set(std::move(set)) {}
  const StudySet& currentStudySet() const override { return _set; }
  void setCurrentStudySetCoverPath(std::optional<QString> coverPath) override { _set.coverPath = std::move(coverPath); }
  const std::vector<StudyDocument>& documents() const override { return _none; }
  const std::vector<StudyDocument>& openedDocuments() const override { return _none; }
  std::vector<std::optional<StudyDocument>> displayedDocuments() const override { return {}; }
  int activeViewportIndex() const override { return 0; }
  std::optional<StudyDocument> activatedDocument() const override { return std::nullopt; }
  const std::vector<double>& pdfViewPortWidths() const override { return _widths; }
  bool tabListVisable() const override { return true; }
  QCoro::Task<void> openDocumentAsync(StudyDocument, bool, std::optional<int>) override { co_return; }
  QCoro::Task<void> activateDocumentFromTabAsync(StudyDocument) override { co_return; }
  QCoro::Task<void> closeDocumentAsync(StudyDocument) override { co_return; }
  QCoro::Task<void> closeViewPortAsync(int) override { co_return; }
  void setActivatedViewPortIndex(int) override {}
  QCoro::Task<void> updateRadioAsync(int, double) override { co_return; }
  QCoro::Task<void> setTabListVisableAsync(bool) override { co_return; }
  void invalidateDocument(const QString&) override {}
  void refreshDocument(const QString&) override {}
  std::vector<std::shared_ptr<PdfViewerController>> getPdfViewerControllers(const QString&) override { return {}; }
  std::shared_ptr<PdfViewerController> getOrCreatePdfViewerController(const QString&, int) override { return nullptr; }
  std::shared_ptr<PdfViewerController> getActivatePdfViewerController() override { return nullptr; }
  QCoro::Task<void> saveMatrixSnapshotAsync(QString, QTransform) override { co_return; }
  QCoro::Task<void> recordViewNavigationAsync(std::function<QCoro::Task<void>()> navigation) override {
    co_await navigation();
  }
  std::optional<QTransform> getMatrix(const QString&) const override {
    // 2 pixels per millimetre, canvas (0, 0) at the top left.
    return QTransform::fromTranslate(-InfiniteCanvasController::sceneOffset, -InfiniteCanvasController::sceneOffset) *
           QTransform::fromScale(2, 2);
  }
  QCoro::Task<void> saveCurrentViewStateAsync() override { co_return; }
  QCoro::Task<void> navigateViewBackAsync() override { co_return; }
  QCoro::Task<void> navigateViewForwardAsync() override { co_return; }
  QCoro::Task<void> zoomInActiveDocumentAsync() override { co_return; }
  QCoro::Task<void> zoomOutActiveDocumentAsync() override { co_return; }
  QCoro::Task<void> pullActiveDocumentAsync(bool) override { co_return; }
  QCoro::Task<void> setActiveDocumentZoomAsync(int, double) override { co_return; }
  std::optional<QString> getActiveLayerId(const QString&) const override { return std::nullopt; }
  QCoro::Task<bool> setActiveLayerIdAsync(QString, QString) override { co_return true; }
  QCoro::Task<bool> renameDocumentAsync(QString, QString) override { co_return false; }
  QCoro::Task<bool> reorderDocumentsAsync(QStringList) override { co_return false; }
  QCoro::Task<bool> updateDocumentKuotuAsync(QString, qint64, qint64) override { co_return false; }
  QCoro::Task<bool> updateDocumentVerticalMarginsAsync(QString, qint64, DocumentPageMargins, qint64) override {
    co_return false;
  }
  QCoro::Task<void> initAsync() override { co_return; }
  QCoro::Task<void> addDocumentAsync(StudyDocument) override { co_return; }
  StudyDocumentVisualInfo currentVisualInfoSnapshot() const override { return {}; }
  StudyDocumentVisualInfo buildVisualInfoAfterDelete(const QString&) const override { return {}; }
  void detachDocumentRuntimeBeforeDelete(const QString&, const StudyDocumentVisualInfo&) override {}
  QCoro::Task<void> reloadFromPersistenceAsync() override { co_return; }
  QCoro::Task<void> reloadPageMetadataAsync() override { co_return; }

 private:
  StudySet _set;
  std::vector<StudyDocument> _none;
  std::vector<double> _widths{1.0};
};

std::unique_ptr<pdf_view_scene::Scene> scene;
std::shared_ptr<CommandManager> commands;
std::unique_ptr<InfiniteCanvasView> dense;
std::unique_ptr<InfiniteCanvasView> empty;
std::unique_ptr<InfiniteCanvasView> twiceAsDense;

// Rows of 100 handwriting-sized strokes, 5 mm apart unless asked otherwise,
// 1,000 mm wide. Each stroke's number, its index plus the shift, names it
// and starts its wave.
std::shared_ptr<DrawPath> strokeAt(int index, const QString& scope = kDense, double rowMm = kRowMm, int shift = 0) {
  const int number = index + shift;
  std::vector<StrokePoint> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i)
    points.push_back({i * 0.08, 1.5 + 1.5 * std::sin(i * 0.3 + number), 0.3 + (i % 7) * 0.1});
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = QStringLiteral("stroke-%1").arg(number, 6, 10, QChar(u'0')), .studySetId = scene->studySet.id,
      .filePathName = scope, .layerId = QString(), .pageNumber = 1, .brushType = EBrushType::ballPoitPen,
      .pathType = EPathType::path, .color = 0xFF202020, .baseStrokeWidth = 0.35, .opacity = 255,
      .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::canvas,
      .offsetXOfPage = (index % 100) * 10.0, .offsetYOfPage = (index / 100) * rowMm, .width = 8, .height = 3});
}

void closeAll() {
  twiceAsDense.reset();
  dense.reset();
  empty.reset();
  auto& container = tk::Container::instance();
  container.remove<InfiniteCanvasController>(true);
  container.remove<CommandManager>(true);
  container.remove<LaserPointerController>(true);
  container.remove<DocumentZoomOverlayController>(true);
  container.remove<DocumentController>(true);
  commands.reset();
  scene.reset();
}

void settle(int ms = 300) {
  idle_wait::forMs(ms);
}

std::unique_ptr<InfiniteCanvasView> show(const QString& scope) {
  auto view = std::make_unique<InfiniteCanvasView>(InfiniteCanvasView::Params{.filePathName = scope});
  view->resize(1200, 800);
  view->show();
  idle_wait::until([&] { return view->isReady(); }, 60000);
  return view;
}

void openOnce() {
  if (dense) return;
  scene = std::make_unique<pdf_view_scene::Scene>(pdf_view_scene::Content{.strokes = 0});
  auto& container = tk::Container::instance();
  auto documents = std::make_shared<CanvasDocuments>(scene->studySet);
  container.put<DocumentController>(documents);
  container.put(std::make_shared<DocumentZoomOverlayController>());
  container.put(std::make_shared<LaserPointerController>());
  commands = container.put(std::make_shared<CommandManager>());
  container.put<InfiniteCanvasController>(std::make_shared<InfiniteCanvasControllerImpl>(scene->studySet, documents));
  pdf_view_scene::wait(scene->strokes->settingsLoadedAsync());
  scene->strokes->drawMode.set(DrawMode::finger);
  DrawPathList strokes;
  for (int i = 0; i < kStrokes; ++i) strokes.push_back(strokeAt(i));
  pdf_view_scene::wait(scene->strokes->addPathAsync(kDense, strokes));
  std::vector<Tape> tapes;
  const QDateTime now = QDateTime::currentDateTime();
  for (int i = 0; i < kTapes; ++i)
    tapes.push_back(Tape{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .studySetId = scene->studySet.id,
                         .filePathName = kDense, .layerId = QString(), .pageNumber = 1, .style = ETextureStyle::solid,
                         .color = 0xFFE5C9F5, .width = 3, .coordinateSpace = EPositionType::canvas,
                         .start = QPointF((i % 20) * 50.0, (i / 20) * 50.0 + 2),
                         .end = QPointF((i % 20) * 50.0 + 30, (i / 20) * 50.0 + 2), .creationTime = now,
                         .lastUpdateTime = now, .isVisual = true});
  pdf_view_scene::wait(scene->tapes->addTapesAsync(tapes));
  dense = show(kDense);
  empty = show(kEmpty);
  settle(1000);
  qAddPostRoutine(closeAll);
}

// Until the workers have laid and built what opening the canvases asked of
// them: a picture timed meanwhile would wait behind it.
void waitForQuietInk() {
  QElapsedTimer timer;
  timer.start();
  const auto busy = [] {
    return InkWorkers::pool().activeThreadCount() > 0 || SegmentGeometryLoader::instance().buildingCount() > 0 ||
           FountainGeometryLoader::instance().pendingCount() > 0;
  };
  // Asleep between looks: idle-priority workers get no core while this
  // thread spins.
  while (busy() && timer.elapsed() < 600000) {
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
  }
}

void send(InfiniteCanvasView& view, Phase phase, QPointF canvas, int pointer) {
  const QPointF at = *view._canvasToGlobal(canvas);
  const DrawingPointerEvent event{PointerKind::mouse, phase, 1, pointer, view.mapFromGlobal(at), at, 1, 0, 1,
                                  phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
  if (phase == Phase::down) view._handlePointerDown(event, tk::Container::instance().find<InfiniteCanvasController>()->currentTool.value());
  if (phase == Phase::move) view._handlePointerMove(event);
  if (phase == Phase::up) QCoro::waitFor(view._handlePointerUp(event));
}

std::shared_ptr<InfiniteCanvasController> canvases() { return tk::Container::instance().find<InfiniteCanvasController>(); }

int nextPointer = 100;

// The 10,000 strokes' area holding 20,000, their rows 2.5 mm apart, none of
// them named or shaped as one of the 10,000.
InfiniteCanvasView& twiceAsDenseCanvas() {
  openOnce();
  if (twiceAsDense) return *twiceAsDense;
  DrawPathList strokes;
  for (int i = 0; i < 2 * kStrokes; ++i) strokes.push_back(strokeAt(i, kTwiceAsDense, kRowMm / 2, kStrokes));
  pdf_view_scene::wait(scene->strokes->addPathAsync(kTwiceAsDense, strokes));
  twiceAsDense = show(kTwiceAsDense);
  settle(1000);
  return *twiceAsDense;
}

InfiniteCanvasView& canvasOf(int strokes) {
  openOnce();
  return strokes == kStrokes ? *dense : twiceAsDenseCanvas();
}

// The name of a pan case, as the benchmark names it.
QString panCaseName(int strokes, int dpr) {
  return QStringLiteral("BM_CanvasPanFrame/strokes:%1/dpr:%2").arg(strokes).arg(dpr);
}

// Runs the pan case in a copy of this program started at the device pixel
// ratio (offscreen screens take theirs from QT_SCALE_FACTOR) and takes its
// figures.
void panInACopyAt(benchmark::State& state, int strokes, int dpr) {
  const QTemporaryDir outDir;
  const QString out = outDir.filePath(QStringLiteral("figures.json"));
  QProcess copy;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(dpr));
  copy.setProcessEnvironment(environment);
  copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  copy.setStandardOutputFile(QProcess::nullDevice());
  copy.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--benchmark_filter=^%1/").arg(panCaseName(strokes, dpr)),
              QStringLiteral("--benchmark_out=") + out, QStringLiteral("--benchmark_out_format=json")});
  if (!copy.waitForFinished(-1) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
    state.SkipWithError("the copy of the program at the ratio failed");
    return;
  }
  QFile figures(out);
  figures.open(QIODevice::ReadOnly);
  const QJsonArray runs =
      QJsonDocument::fromJson(figures.readAll()).object().value(QStringLiteral("benchmarks")).toArray();
  if (runs.isEmpty()) {
    state.SkipWithError("the copy of the program gave no figures");
    return;
  }
  const QJsonObject run = runs.first().toObject();
  static const QStringList runFields = {"family_index", "per_family_instance_index", "repetitions", "repetition_index",
                                        "threads", "iterations", "real_time", "cpu_time"};
  for (auto field = run.begin(); field != run.end(); ++field) {
    if (field->isDouble() && !runFields.contains(field.key())) state.counters[field.key().toStdString()] = field->toDouble();
  }
  if (run.contains(QStringLiteral("label"))) state.SetLabel(run.value(QStringLiteral("label")).toString().toStdString());
}

// A hand pan in 7-pixel steps, each frame painted, with the UI thread's CPU
// time of each beside its wall time, and every paint pass of the window
// from the first step until the tiles it asked for have come; and the frame
// that follows a zoom once its tiles had time to come.
void panAndZoom(benchmark::State& state, InfiniteCanvasView& canvas) {
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  settle();
  PaintPassApplication::takePasses();
  FrameTimes pans;
  FrameTimes panCpu;
  FrameTimes settled;
  const int pointer = nextPointer++;
  // A quick drag with the extraction tool pans once it is past its first
  // 10 pixels.
  send(canvas, Phase::down, {300, 200}, pointer);
  send(canvas, Phase::move, {306, 200}, pointer);
  for (int i = 1; i <= 150; ++i) {
    const QPointF global = *canvas._canvasToGlobal({300, 200}) + QPointF(i % 80 < 40 ? -7 : 7, -3);
    const DrawingPointerEvent move{PointerKind::mouse, Phase::move, 1, pointer, canvas.mapFromGlobal(global), global,
                                   1, 0, 1, Qt::LeftButton, DrawingPointerEvent::now()};
    const double cpuBefore = threadCpuMs();
    pans.time(state, [&] {
      canvas._handlePointerMove(move);
      canvas.repaint();
    });
    panCpu.add(threadCpuMs() - cpuBefore);
  }
  send(canvas, Phase::up, {300, 200}, pointer);
  settle();
  const auto [panPasses, panPassesCpu] = PaintPassApplication::takePasses();
  for (int zoom = 0; zoom < 20; ++zoom) {
    const QPointF at(600, 400);
    QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, zoom % 2 ? -120 : 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas, &wheel);
    settle(400);
    QElapsedTimer timer;
    timer.start();
    canvas.repaint();
    settled.add(double(timer.nsecsElapsed()) / 1e6);
  }
  BenchTargets targets(state);
  state.counters["dpr"] = canvas.devicePixelRatioF();
  targets.report("pan_p50_ms", pans.percentile(0.5), 16);
  targets.report("pan_p99_ms", pans.percentile(0.99), 16);
  state.counters["pan_longest_ms"] = pans.percentile(1.0);
  targets.report("pan_longest_pass_ms", panPasses.percentile(1.0), 16);
  targets.report("pan_pass_p99_ms", panPasses.percentile(0.99), 16);
  state.counters["pan_passes"] = panPasses.count();
  state.counters["pan_longest_pass_cpu_ms"] = panPassesCpu.percentile(1.0);
  state.counters["pan_ui_cpu_p50_ms"] = panCpu.percentile(0.5);
  state.counters["pan_ui_cpu_p99_ms"] = panCpu.percentile(0.99);
  targets.report("settled_zoom_p99_ms", settled.percentile(0.99), 16);
}

// At 10,000 strokes and at 20,000, at device pixel ratio 1 and 2: a ratio
// other than this program's runs in a copy of it started at that ratio.
void BM_CanvasPanFrame(benchmark::State& state) {
  const int strokes = int(state.range(0));
  const int dpr = int(state.range(1));
  for (auto _ : state) {
    if (qRound(qApp->devicePixelRatio()) == dpr) {
      panAndZoom(state, canvasOf(strokes));
    } else {
      panInACopyAt(state, strokes, dpr);
    }
  }
}
BENCHMARK(BM_CanvasPanFrame)
    ->ArgNames({"strokes", "dpr"})
    ->ArgsProduct({{kStrokes, 2 * kStrokes}, {1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A pen sample to its painted live stroke, on the dense canvas and on the
// empty one, alternating.
void BM_CanvasLiveStrokeFrame(benchmark::State& state) {
  openOnce();
  canvases()->setCurrentTool(InfiniteCanvasToolType::pen);
  FrameTimes onDense;
  FrameTimes onEmpty;
  const int densePointer = nextPointer++;
  const int emptyPointer = nextPointer++;
  send(*dense, Phase::down, {100, 100}, densePointer);
  send(*empty, Phase::down, {100, 100}, emptyPointer);
  int i = 0;
  for (auto _ : state) {
    ++i;
    const QPointF at(100 + std::fmod(i * 0.4, 200), 100 + 6 * std::sin(i * 0.2) + int(i * 0.4 / 200) * 10);
    onDense.time(state, [&] {
      send(*dense, Phase::move, at, densePointer);
      dense->repaint();
    });
    const auto start = std::chrono::steady_clock::now();
    send(*empty, Phase::move, at, emptyPointer);
    empty->repaint();
    onEmpty.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  send(*dense, Phase::up, {100, 100}, densePointer);
  send(*empty, Phase::up, {100, 100}, emptyPointer);
  QCoro::waitFor(commands->waitForPendingCommandsAsync());
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  BenchTargets targets(state);
  targets.report("dense_p99_ms", onDense.percentile(0.99), 8);
  state.counters["empty_p99_ms"] = onEmpty.percentile(0.99);
  targets.report("dense_over_empty_p99", onDense.percentile(0.99) / std::max(onEmpty.percentile(0.99), 1e-6), 1.2);
}
BENCHMARK(BM_CanvasLiveStrokeFrame)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

// A partial eraser across the dense rows: each move, and the release that
// stores the replacement of every stroke it cut.
void BM_CanvasErase(benchmark::State& state) {
  openOnce();
  scene->strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  scene->strokes->eraserSetting.eraserRadius.set(2);
  canvases()->setCurrentTool(InfiniteCanvasToolType::eraser);
  FrameTimes moves;
  FrameTimes commits;
  int row = 0;
  for (auto _ : state) {
    const int pointer = nextPointer++;
    // Down one column of the 100 rows and up the next: 200 strokes cut.
    const double x = 4 + 20 * (row++ % 45);
    send(*dense, Phase::down, {x, 0}, pointer);
    for (int i = 1; i <= 500; ++i) moves.time(state, [&] { send(*dense, Phase::move, {x, i * 1.0}, pointer); });
    for (int i = 500; i >= 0; --i)
      moves.time(state, [&] { send(*dense, Phase::move, {x + 10, i * 1.0}, pointer); });
    commits.time(state, [&] {
      send(*dense, Phase::up, {x + 10, 0}, pointer);
      QCoro::waitFor(commands->waitForPendingCommandsAsync());
    });
    settle(100);
  }
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  BenchTargets targets(state);
  targets.report("move_p99_ms", moves.percentile(0.99), 4);
  targets.report("commit_200_p50_ms", commits.percentile(0.5), 200);
}
BENCHMARK(BM_CanvasErase)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 5,000 strokes of the dense rows laid over 400 × 400 mm, as a cut
// rectangle hands them over; named after the prefix.
DrawPathList extractStrokes(const QString& prefix) {
  DrawPathList strokes;
  for (int i = 0; i < 5000; ++i) {
    auto stroke = strokeAt(i);
    strokes.push_back(std::make_shared<DrawPath>(stroke->copyWith(
        {.id = prefix + stroke->id, .offsetXOfPage = (i % 50) * 8.0, .offsetYOfPage = (i / 50) * 4.0})));
  }
  return strokes;
}

void BM_CanvasExtractJpeg(benchmark::State& state) {
  openOnce();
  waitForQuietInk();
  const DrawPathList strokes = extractStrokes(QString());
  // Drawn once already, as the canvas showed them before they were cut: their
  // outlines are kept.
  std::vector<DrawPathInfo> shown;
  for (const auto& stroke : strokes) shown.push_back(drawPathInfoOf(*stroke));
  QCoro::waitFor(MissingGeometryBuilder::buildAsync(shown));
  FrameTimes renders;
  // Of every thread: what the picture costs a machine whose cores are busy.
  FrameTimes cpu;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const double cpuBefore = processCpuMs();
    renders.time(state, [&] {
      const auto jpeg = QCoro::waitFor(InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(
          QRectF(0, 0, 400, 400), {.strokes = strokes}));
      bytes = jpeg ? std::size_t(jpeg->size()) : 0;
    });
    cpu.add(processCpuMs() - cpuBefore);
  }
  BenchTargets targets(state);
  state.counters["jpeg_bytes"] = double(bytes);
  state.counters["process_cpu_p50_ms"] = cpu.percentile(0.5);
  targets.report("jpeg_400mm_5000_strokes_p50_ms", renders.percentile(0.5), 500);
}
BENCHMARK(BM_CanvasExtractJpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same rectangle of strokes never drawn before, as on a canvas just
// opened: their outlines are built first. The UI thread keeps turning.
void BM_CanvasExtractJpegCold(benchmark::State& state) {
  openOnce();
  waitForQuietInk();
  FrameTimes renders;
  FrameTimes cpu;
  double stallCpuMs = 0;
  int round = 0;
  for (auto _ : state) {
    const DrawPathList strokes = extractStrokes(QStringLiteral("cold-%1-").arg(round++));
    const StallMonitor stalls;
    const double cpuBefore = processCpuMs();
    renders.time(state, [&] {
      QCoro::waitFor(InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(QRectF(0, 0, 400, 400),
                                                                                {.strokes = strokes}));
    });
    cpu.add(processCpuMs() - cpuBefore);
    stallCpuMs = std::max(stallCpuMs, stalls.longestCpuMs());
  }
  BenchTargets targets(state);
  state.counters["process_cpu_p50_ms"] = cpu.percentile(0.5);
  targets.report("cold_jpeg_400mm_5000_strokes_p50_ms", renders.percentile(0.5), 500);
  targets.report("ui_longest_stall_cpu_ms", stallCpuMs, 100);
}
BENCHMARK(BM_CanvasExtractJpegCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A lasso drawn around a box of the dense rows, up to its last corner; it
// closes itself (ending where it began, the quick gesture would be a tap).
void lassoAround(const QRectF& box, int pointer) {
  canvases()->setCurrentTool(InfiniteCanvasToolType::lasso);
  const std::vector<QPointF> corners{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
  send(*dense, Phase::down, corners.front(), pointer);
  for (std::size_t i = 1; i < corners.size(); ++i)
    for (int step = 1; step <= 10; ++step)
      send(*dense, Phase::move, corners[i - 1] + (corners[i] - corners[i - 1]) * step / 10.0, pointer);
}

// Lets the selection go, storing what it changed.
void letGo() {
  QCoro::waitFor(dense->_finishSelectionWithPreviewAsync());
  QCoro::waitFor(commands->waitForPendingCommandsAsync());
  settle(100);
}

// The release of a lasso around all 10,000 strokes.
void BM_CanvasLassoCommit(benchmark::State& state) {
  openOnce();
  FrameTimes commits;
  FrameTimes commitCpu;
  for (auto _ : state) {
    const int pointer = nextPointer++;
    lassoAround(QRectF(-5, -5, 1015, 510), pointer);
    const double cpuBefore = threadCpuMs();
    commits.time(state, [&] { send(*dense, Phase::up, {-5, 505}, pointer); });
    commitCpu.add(threadCpuMs() - cpuBefore);
    state.counters["selected"] = double(dense->interaction().tempSelectedPathIds.size());
    letGo();
  }
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  BenchTargets targets(state);
  state.counters["ui_cpu_p50_ms"] = commitCpu.percentile(0.5);
  targets.report("lasso_10000_p50_ms", commits.percentile(0.5), 50);
}
BENCHMARK(BM_CanvasLassoCommit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// 2,000 selected strokes dragged by their frame, each frame painted, against
// the same moves panning the canvas with nothing selected.
void BM_CanvasSelectionDragFrame(benchmark::State& state) {
  openOnce();
  FrameTimes drags;
  FrameTimes pans;
  const int lassoPointer = nextPointer++;
  lassoAround(QRectF(-2, -2, 200, 502), lassoPointer);
  send(*dense, Phase::up, {-2, 500}, lassoPointer);
  state.counters["selected"] = double(dense->interaction().tempSelectedPathIds.size());
  const int dragPointer = nextPointer++;
  const QPointF grip = *dense->_canvasToGlobal({100, 100});
  const auto move = [&](int pointer, QPointF at) {
    const DrawingPointerEvent event{PointerKind::mouse, Phase::move, 1, pointer, dense->mapFromGlobal(at), at, 1, 0, 1,
                                    Qt::LeftButton, DrawingPointerEvent::now()};
    dense->_handlePointerMove(event);
    dense->repaint();
  };
  send(*dense, Phase::down, {100, 100}, dragPointer);
  int i = 0;
  double firstFrameCpuMs = 0;
  for (auto _ : state) {
    ++i;
    const double cpuBefore = threadCpuMs();
    drags.time(state, [&] { move(dragPointer, grip + QPointF(i % 80 < 40 ? 7 * (i % 40) : 7 * (40 - i % 40), 3)); });
    if (i == 1) firstFrameCpuMs = threadCpuMs() - cpuBefore;
  }
  send(*dense, Phase::up, {100, 100}, dragPointer);
  letGo();
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  const int panPointer = nextPointer++;
  send(*dense, Phase::down, {300, 200}, panPointer);
  const QPointF panStart = *dense->_canvasToGlobal({300, 200});
  for (int step = 1; step <= 300; ++step) {
    const auto start = std::chrono::steady_clock::now();
    move(panPointer, panStart + QPointF(step % 80 < 40 ? -7 : 7, -3) * (step % 2 ? 1 : -1) + QPointF(12, 0));
    pans.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  send(*dense, Phase::up, {300, 200}, panPointer);
  BenchTargets targets(state);
  targets.report("drag_2000_p99_ms", drags.percentile(0.99), 16);
  // The frame that lifts the selection off the tiles, which lay again what
  // lies under it.
  state.counters["first_drag_frame_ms"] = drags.meanOf(0, 1);
  state.counters["first_drag_frame_ui_cpu_ms"] = firstFrameCpuMs;
  state.counters["unselected_pan_p99_ms"] = pans.percentile(0.99);
}
BENCHMARK(BM_CanvasSelectionDragFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// 2,000 strokes copied from the canvas and pasted at an empty point as one
// step.
void BM_CanvasPaste(benchmark::State& state) {
  openOnce();
  const tk::test::EmptySystemClipboard clipboard;
  // The paste asks for the layer it writes on.
  tk::Container::instance().put<DocumentLayerController>(std::make_shared<OneLayerController>());
  // What the user copies is what they see: the outlines of the strokes are
  // built, as they are once a canvas has been shown a while.
  waitForQuietInk();
  const int pointer = nextPointer++;
  // Twenty columns of 2,000 whole strokes, in view: in a full run the
  // columns left of these are cut by the erase case, and the drag case
  // leaves its strokes beside them.
  lassoAround(QRectF(398, -2, 200, 502), pointer);
  send(*dense, Phase::up, {398, 500}, pointer);
  state.counters["copied"] = double(dense->interaction().tempSelectedPathIds.size());
  QCoro::waitFor(dense->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  letGo();
  // Strokes of the canvas whose outlines the workers still build: copies of
  // such strokes cannot take their sources' outlines and are built as well.
  const std::size_t buildingAtPaste = SegmentGeometryLoader::instance().buildingCount();
  FrameTimes pastes;
  FrameTimes uiCpu;
  FrameTimes workerCpu;
  for (auto _ : state) {
    const double uiCpuBefore = threadCpuMs();
    const double processCpuBefore = processCpuMs();
    pastes.time(state, [&] {
      QCoro::waitFor(dense->_pasteAtAsync(*dense->_canvasToGlobal({400, 250})));
      QCoro::waitFor(commands->waitForPendingCommandsAsync());
    });
    const double ui = threadCpuMs() - uiCpuBefore;
    uiCpu.add(ui);
    // The database thread and the workers that make its rows, besides any
    // other thread that ran meanwhile.
    workerCpu.add(processCpuMs() - processCpuBefore - ui);
    settle(100);
  }
  tk::Container::instance().remove<DocumentLayerController>(true);
  canvases()->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  BenchTargets targets(state);
  state.counters["strokes_after"] = double(scene->strokes->getDocumentDrawPath(kDense).size());
  state.counters["outlines_building_at_paste"] = double(buildingAtPaste);
  state.counters["ui_cpu_p50_ms"] = uiCpu.percentile(0.5);
  state.counters["worker_cpu_p50_ms"] = workerCpu.percentile(0.5);
  targets.report("paste_2000_p50_ms", pastes.percentile(0.5), 200);
}
BENCHMARK(BM_CanvasPaste)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<PaintPassApplication>(argc, argv); }
