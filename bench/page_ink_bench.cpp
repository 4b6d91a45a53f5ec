// Finished ink of a heavily inked page through its backing images and of a
// canvas through the tile cache: 20,000 finished 50-point fountain strokes;
// and the page view with the pen current over such pages, fed the input the
// application gets, timed by its paint passes.
// Every benchmark prints its target beside its figure and counts a miss in
// MISS (1: missed) and names it in the label.
#include "../tools/idle_wait.h"
#include "../tools/pdf_view_scene.h"
#include "folira/drawpath/laid_stroke_count.h"
#include "bench_targets.h"
#include "growing_live_stroke.h"
#include "private_run_directories.h"
#include "inked_page.h"
#include "paint_passes.h"
#include "process_memory.h"
#include "stall_monitor.h"
#include "utils/canvas_tile_cache.h"
#include "utils/draw_path_info_of.h"
#include "utils/spatial_index.h"
#include "utils/stroke_document_cache.h"
#include "utils/stroke_lays.h"
#include "utils/stroke_mesh_disk_cache.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/tool_draw.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace inked_page;

double residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble();
  }
  return 0;
}

// Opening the page cold (Arg: 2 fountain ink, 0 the plain pen's): the first
// paint that shows ink, full geometry off the UI thread, the longest stall
// of the UI loop and the most UI-thread CPU time one turn of it took,
// resident memory per stroke, and the CPU time of the workers.
void PageInkColdOpen(benchmark::State& state) {
  BenchTargets targets(state);
  double firstInkMs = 0, fullMs = 0, stallMs = 0, turnCpuMs = 0, bytesPerStroke = 0, workerCpuMs = 0;
  int round = 0;
  for (auto _ : state) {
    // The frame stands for the window, whose pixels are there whatever the
    // page holds: they are no stroke's memory.
    QImage frame = frameImage();
    const double before = residentKilobytes();
    std::vector<DrawPathInfo> strokes =
        strokesOver(kStrokes, kPage, QStringLiteral("cold-%1-%2-").arg(state.range(0)).arg(round++), state.range(0));
    const double processCpuBefore = processCpuMs();
    const double uiCpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    StallMonitor stalls;
    FrameTimes turns;
    RepaintAsked repaint;
    PageInkImage ink(kPage, repaint.callback());
    timedMs([&] { ink.setStrokes(strokes); }, &turns);
    const QRgb paper = frame.pixel(0, 0);
    do {
      timedMs([&] { viewTurn(frame, ink, repaint); }, &turns);
    } while (frame.pixel(frame.width() / 2, frame.height() / 2) == paper && clock.elapsed() < 60000);
    firstInkMs = std::max(firstInkMs, double(clock.elapsed()));
    settle(frame, ink, repaint, &turns);
    fullMs = std::max(fullMs, double(clock.elapsed()));
    workerCpuMs = std::max(workerCpuMs, (processCpuMs() - processCpuBefore) - (threadCpuMs() - uiCpuBefore));
    stallMs = std::max(stallMs, stalls.longestMs());
    turnCpuMs = std::max(turnCpuMs, turns.percentile(1.0));
    bytesPerStroke = std::max(bytesPerStroke, (residentKilobytes() - before) * 1024 / kStrokes);
  }
  targets.report("first_ink_ms", firstInkMs, 500);
  targets.report("full_geometry_ms", fullMs, 5000);
  targets.report("max_stall_ms", stallMs, 16);
  targets.report("max_turn_ui_cpu_ms", turnCpuMs, 16);
  targets.report("rss_bytes_per_stroke", bytesPerStroke, 5 * 1024);
  state.counters["worker_cpu_ms"] = workerCpuMs;
}
BENCHMARK(PageInkColdOpen)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The page's fountain strokes as the store holds them, each call with point
// lists of its own, as a document read again has.
DrawPathList storedStrokesOver(int count, const QRectF& area) {
  DrawPathList stored;
  stored.reserve(count);
  for (const DrawPathInfo& stroke : strokesOver(count, area, QStringLiteral("stored-"))) {
    stored.push_back(std::make_shared<DrawPath>(DrawPath::Init{
        .id = stroke.id(),
        .studySetId = QStringLiteral("bench"),
        .filePathName = QStringLiteral("bench.pdf"),
        .layerId = QStringLiteral("layer"),
        .pageNumber = 1,
        .brushType = EBrushType::pen,
        .pathType = EPathType::path,
        .color = stroke.color().rgba(),
        .baseStrokeWidth = stroke.width(),
        .opacity = 255,
        .points = StrokePointList::make(stroke.points()->points()),
        .positionType = EPositionType::canvas,
        .offsetXOfPage = 0,
        .offsetYOfPage = 0,
        .width = 12,
        .height = 6,
        .strokeAlgorithmVersion = stroke.strokeAlgorithmVersion(),
        .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000)}));
  }
  return stored;
}

std::vector<DrawPathInfo> infosOf(const DrawPathList& stored) {
  std::vector<DrawPathInfo> infos;
  infos.reserve(stored.size());
  for (const auto& stroke : stored) infos.push_back(drawPathInfoOf(*stroke));
  return infos;
}

// The rows the mesh file of key holds (none while it is not there).
std::size_t savedMeshRows(const QString& key) {
  QFile file(QCoro::waitFor(StrokeDocumentCache::directoryAsync()) + u'/' + key + QStringLiteral(".mesh.bin"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return StrokeMeshDiskCache::_decode(file.readAll(), key, StrokeMeshDiskCache::maximumBudget).size();
}

// The page opened again once the first opening saved its fountain meshes:
// from reading them back until every stroke is laid sharp, as a document
// reopened from the caches shows its ink, and the CPU time of the UI thread
// and of the workers.
void PageInkMeshCacheOpen(benchmark::State& state) {
  BenchTargets targets(state);
  StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds(0));
  double fullMs = 0, workerCpuMs = 0, uiCpuMs = 0;
  int round = 0;
  for (auto _ : state) {
    const QString key = QStringLiteral("mesh-open-%1").arg(round++);
    {
      const DrawPathList first = storedStrokesOver(kStrokes, kPage);
      StrokeMeshDiskCache::registerDocument(key, first);
      QImage frame = frameImage();
      RepaintAsked repaint;
      PageInkImage ink(kPage, repaint.callback());
      ink.setStrokes(infosOf(first));
      settle(frame, ink, repaint, nullptr);
      idle_wait::until([&] { return savedMeshRows(key) >= std::size_t(kStrokes); }, 60000);
    }
    const DrawPathList again = storedStrokesOver(kStrokes, kPage);
    QImage frame = frameImage();
    const double processCpuBefore = processCpuMs();
    const double uiCpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(StrokeMeshDiskCache::attachAsync(key, again));
    RepaintAsked repaint;
    PageInkImage ink(kPage, repaint.callback());
    ink.setStrokes(infosOf(again));
    settle(frame, ink, repaint, nullptr);
    fullMs = std::max(fullMs, double(clock.elapsed()));
    uiCpuMs = std::max(uiCpuMs, threadCpuMs() - uiCpuBefore);
    workerCpuMs = std::max(workerCpuMs, (processCpuMs() - processCpuBefore) - (threadCpuMs() - uiCpuBefore));
  }
  targets.report("full_geometry_ms", fullMs, 1000);
  state.counters["worker_cpu_ms"] = workerCpuMs;
  state.counters["ui_cpu_ms"] = uiCpuMs;
}
BENCHMARK(PageInkMeshCacheOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A live stroke grows to 2,000 points over the page's finished ink.
void PageInkLiveStroke(benchmark::State& state) {
  BenchTargets targets(state);
  SettledPage page(int(state.range(0)), QStringLiteral("live-page-%1-").arg(state.range(0)));
  GrowingLiveStroke live;
  FrameTimes frames;
  const QTransform device = QTransform::fromScale(kPixelsPerMillimetre, kPixelsPerMillimetre);
  for (auto _ : state) {
    // As a view does: it asks what the new point changes and repaints there.
    const std::vector<DrawPathInfo> strokes = {live.next()};
    frames.add(timedMs([&] {
      const QRegion changed = page.ink.liveRegion(strokes, device, page.frame.size());
      QPainter painter(&page.frame);
      painter.setClipRegion(changed);
      painter.fillRect(page.frame.rect(), Qt::white);
      painter.setTransform(device);
      page.ink.paint(painter, {.liveStrokes = strokes});
    }));
  }
  const double first = frames.meanOf(0, 200), last = frames.meanOf(1800, 2000);
  targets.report("p50_ms", frames.percentile(0.5), 2);
  targets.report("p99_ms", frames.percentile(0.99), 2);
  state.counters["first200_ms"] = first;
  state.counters["last200_ms"] = last;
  targets.report("last_over_first", first > 0 ? last / first : 0, 1.3);
}
BENCHMARK(PageInkLiveStroke)->Arg(0)->Arg(kStrokes)->Iterations(2000)->Unit(benchmark::kMillisecond);

// Frames at rest once a view stopped where its page ink lies off its
// backing's placement, until the backing is laid again there: each turn of
// the loop (its events, the work handed over, the images swapped in, and
// its paint) is timed, in wall and UI-thread CPU time.
struct RestFrames {
  FrameTimes wall, cpu;
  double laidMs = 0;

  void settleAt(SettledPage& page, double scale, QPointF shift) {
    QElapsedTimer settling;
    settling.start();
    do {
      wall.add(timedMs(
          [&] {
            paintPage(page.frame, page.ink, scale, shift);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
          },
          &cpu));
    } while ((page.ink.isRasterising() || !page.ink.paintedExactly()) && settling.elapsed() < 60000);
    laidMs = std::max(laidMs, double(settling.elapsed()));
  }

  void report(BenchTargets& targets) const {
    targets.report("rest_p99_ms", wall.percentile(0.99), 16);
    targets.report("rest_max_turn_ms", wall.percentile(1.0), 16);
    targets.report("rest_max_turn_ui_cpu_ms", cpu.percentile(1.0), 16);
  }
};

// A zoom gesture (Arg: the screen's device pixel ratio): every frame at a
// new scale, the backing drawn transformed; then at rest the backing is
// resampled and laid again off the UI thread.
void PageInkZoomGesture(benchmark::State& state) {
  BenchTargets targets(state);
  SettledPage page(kStrokes, QStringLiteral("zoom-%1-").arg(state.range(0)), double(state.range(0)));
  FrameTimes gesture;
  int frame = 0;
  for (auto _ : state) {
    const double scale = kPixelsPerMillimetre * (1 + 0.25 * std::sin(frame++ * 0.05));
    page.ink.setInteractionActive(true);
    gesture.add(paintPage(page.frame, page.ink, scale));
  }
  page.ink.setInteractionActive(false);
  RestFrames rest;
  rest.settleAt(page, kPixelsPerMillimetre * 1.25, {});
  targets.report("gesture_p50_ms", gesture.percentile(0.5), 16);
  targets.report("gesture_p99_ms", gesture.percentile(0.99), 16);
  rest.report(targets);
  state.counters["rest_laid_ms"] = rest.laidMs;
}
BENCHMARK(PageInkZoomGesture)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMillisecond);

// Scrolling by fractions of a pixel (1.25x and 1.5x displays; Arg: the
// device pixel ratio): warm repaints at a new sub-pixel offset, then the
// frames at rest at the last one until the backing is laid there.
void PageInkFractionalScroll(benchmark::State& state) {
  BenchTargets targets(state);
  SettledPage page(kStrokes, QStringLiteral("scroll-%1-").arg(state.range(0)), double(state.range(0)));
  FrameTimes frames;
  double offset = 0;
  for (auto _ : state) {
    offset += 0.4;
    frames.add(paintPage(page.frame, page.ink, kPixelsPerMillimetre, {0, offset}));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  RestFrames rest;
  rest.settleAt(page, kPixelsPerMillimetre, {0, offset + 0.3});
  targets.report("p50_ms", frames.percentile(0.5), 16);
  targets.report("p99_ms", frames.percentile(0.99), 16);
  rest.report(targets);
  state.counters["rest_laid_ms"] = rest.laidMs;
}
BENCHMARK(PageInkFractionalScroll)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMillisecond);

// Committing one stroke: its region is laid again on the UI thread.
void PageInkCommitStroke(benchmark::State& state) {
  BenchTargets targets(state);
  SettledPage page(kStrokes, QStringLiteral("commit-"));
  FrameTimes commits;
  int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto points = StrokePointList::make(handwriting(200, QPointF(30 + number % 100, 40 + number % 200), number));
    DrawPathInfo added = fountainStroke(QStringLiteral("committed-%1").arg(number++), points);
    // The live stroke's geometry is there when it is committed.
    FountainStrokeGeometry::attachFinished(*points, StrokeRenderer::fountainKey(added), added.traceCalmness(),
                                           added.width(), added.scale(),
                                           FountainStrokeGeometry::buildFinished(points->points(), 0.3, 0.5, 1));
    state.ResumeTiming();
    commits.add(timedMs([&] {
      // The view repaints what the stroke covers.
      const QRect covered = QTransform::fromScale(kPixelsPerMillimetre, kPixelsPerMillimetre)
                                .mapRect(StrokeRenderer::inkBounds(added))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1);
      page.ink.appendStrokes({added});
      paintPage(page.frame, page.ink, kPixelsPerMillimetre, {}, {}, covered);
    }));
    if (!page.ink.paintedExactly() || page.ink.isRasterising()) state.SkipWithError("the commit was not laid in place");
  }
  targets.report("p50_ms", commits.percentile(0.5), 2);
  targets.report("p99_ms", commits.percentile(0.99), 2);
}
BENCHMARK(PageInkCommitStroke)->Iterations(50)->Unit(benchmark::kMillisecond);

// A canvas of 20,000 fountain strokes panned through the tile cache into the
// visible frame, as a canvas view paints it.
struct PannedCanvas {
  PannedCanvas() : strokes(strokesOver(kStrokes, QRectF(0, 0, 2000, 2000), QStringLiteral("tile-"))) {
    for (const DrawPathInfo& stroke : strokes) index.upsert(stroke.id(), StrokeRenderer::inkBounds(stroke), stroke);
  }

  // A stroke committed at x: the revision is raised for its region, as a
  // commit does.
  void commit(double x, int number) {
    const DrawPathInfo added = fountainStroke(QStringLiteral("tile-added-%1").arg(number),
                                              StrokePointList::make(handwriting(kPointsPerStroke, QPointF(x, 300), number)));
    index.upsert(added.id(), StrokeRenderer::inkBounds(added), added);
    cache.advanceRevision("doc", ++revision, {StrokeRenderer::inkBounds(added)});
  }

  // The frame with its left edge at x, in scene units; the UI-thread CPU
  // time goes to cpuFrames, the strokes it laid itself to laidFrames.
  double paintAt(double x, FrameTimes* cpuFrames = nullptr, FrameTimes* laidFrames = nullptr) {
    const qint64 laidBefore = strokesLaidOnThisThread();
    const double wall = timedMs(
        [&] {
          QPainter canvasPainter(&frame);
          canvasPainter.scale(scale, scale);
          canvasPainter.translate(-x, -250);
          const QRectF visible(x, 250, frame.width() / scale, frame.height() / scale);
          cache.paintScene<DrawPathInfo>(canvasPainter, scale, painter, lay, query, revision, "doc", visible);
        },
        cpuFrames);
    if (laidFrames) laidFrames->add(double(strokesLaidOnThisThread() - laidBefore));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return wall;
  }

  std::vector<DrawPathInfo> strokes;
  SpatialIndex<DrawPathInfo> index;
  const StrokeRenderOptions options{.cacheStableStrokeBatch = false, .deferFountainGeometry = true};
  const std::function<void(QPainter&, const std::vector<DrawPathInfo>&)> painter =
      [this](QPainter& p, const std::vector<DrawPathInfo>& items) { StrokeRenderer().renderStrokes(p, items, options); };
  const CanvasTileCache::ItemLay<DrawPathInfo> lay = [this](const std::vector<DrawPathInfo>& items) {
    return stroke_lays::shapesLay(items, options);
  };
  const std::function<std::vector<DrawPathInfo>(const QRectF&)> query = [this](const QRectF& area) {
    return index.query(area);
  };
  CanvasTileCache cache{[] {}};
  QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};
  // Device pixels per scene unit: the grid's own scale, at which laid tiles
  // are copied.
  const double scale = 4;
  qint64 revision = 1;
};

// Panning over new ground: every 50 frames a stroke is committed.
void TileCachePanning(benchmark::State& state) {
  BenchTargets targets(state);
  PannedCanvas canvas;
  FrameTimes frames, cpuFrames;
  qint64 mostBytes = 0;
  double x = 0;
  int number = 0;
  for (auto _ : state) {
    if (++number % 50 == 0) canvas.commit(x + 100, number);
    frames.add(canvas.paintAt(x, &cpuFrames));
    mostBytes = std::max(mostBytes, canvas.cache.debugBytes());
    x = std::fmod(x + 2, 1400);
  }
  targets.report("p50_ms", frames.percentile(0.5), 16);
  targets.report("p99_ms", frames.percentile(0.99), 16);
  targets.report("ui_cpu_p99_ms", cpuFrames.percentile(0.99), 16);
  state.counters["max_bytes"] = static_cast<double>(mostBytes);
}
BENCHMARK(TileCachePanning)->Unit(benchmark::kMillisecond)->Iterations(600);

// Panning back and forth over tiles laid already: each frame copies them,
// laying no stroke on the UI thread.
void TileCachePanningOverLaidTiles(benchmark::State& state) {
  BenchTargets targets(state);
  PannedCanvas canvas;
  constexpr double kSpan = 128;
  const auto sweep = [&](FrameTimes* cpuFrames, FrameTimes* laidFrames) {
    for (double x = 0; x <= kSpan; x += 2) canvas.paintAt(x, cpuFrames, laidFrames);
  };
  // Until a whole sweep lays nothing and every tile there has its image.
  for (int round = 0; round < 200; ++round) {
    FrameTimes laid;
    sweep(nullptr, &laid);
    if (laid.percentile(1.0) == 0 && canvas.cache.debugPreviewCount() == 0 && round > 2) break;
  }
  FrameTimes frames, cpuFrames, laidFrames;
  double x = 0, step = 2;
  for (auto _ : state) {
    frames.add(canvas.paintAt(x, &cpuFrames, &laidFrames));
    if (x + step < 0 || x + step > kSpan) step = -step;
    x += step;
  }
  targets.report("p50_ms", frames.percentile(0.5), 16);
  targets.report("p99_ms", frames.percentile(0.99), 16);
  targets.report("ui_cpu_p50_ms", cpuFrames.percentile(0.5), 4);
  targets.report("ui_cpu_p99_ms", cpuFrames.percentile(0.99), 8);
  targets.report("strokes_laid_per_frame_max", laidFrames.percentile(1.0), 0);
}
BENCHMARK(TileCachePanningOverLaidTiles)->Unit(benchmark::kMillisecond)->Iterations(600);


// The page view as the application shows it with the pen current: the top
// of page 1 of a 300-page PDF whose pages 1 and 2 hold 10,000 pen strokes
// each, in a window on a screen of the device pixel ratio asked for, fed
// the input the application gets. Every paint pass of the window counts,
// whatever it shows.
class WrittenPageView {
 public:
  static constexpr int kStrokesPerPage = 10000;

  // The view of that ratio, made when the last one was of another.
  static WrittenPageView& of(int dpr) {
    if (!_current || _current->_dpr != dpr) {
      _current.reset();
      _current.reset(new WrittenPageView(dpr));
    }
    return *_current;
  }
  // While the application and the database threads still run: the view
  // and the stores need them.
  static void close() { _current.reset(); }

  ~WrittenPageView() {
    _view.reset();
    _scene->tools->closeCurrentTool();
    _tool.reset();
    tk::Container::instance().remove<CommandManager>(true);
    _commands.reset();
    _scene.reset();
  }

  // At the top of page 1 once the view has settled there; the passes that
  // brought it there are let go.
  void rest() {
    _scene->controller->setValue(pdf_viewer_shot::pageTopMatrix(*_scene->controller, 1, 1));
    settle();
    PaintPassApplication::takePasses();
  }

  // Turns of the loop until the view has painted nothing for a second and
  // no stroke geometry is being built.
  void settle() {
    int passes = -1;
    QElapsedTimer quiet;
    quiet.start();
    idle_wait::until(
        [&] {
          if (PaintPassApplication::passesSoFar() != passes || FountainGeometryLoader::instance().pendingCount() > 0) {
            passes = PaintPassApplication::passesSoFar();
            quiet.restart();
          }
          return quiet.elapsed() >= 1000;
        },
        180000);
  }

  // Turns of the loop until the window has painted once more.
  void untilPainted() {
    const int passes = PaintPassApplication::passesSoFar();
    idle_wait::until([&] { return PaintPassApplication::passesSoFar() > passes; }, 10000);
  }

  void wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF at = QRectF(_viewport().rect()).center();
    QCoreApplication::postEvent(&_viewport(), new QWheelEvent(at, _viewport().mapToGlobal(at), QPoint(), angleDelta,
                                                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false));
  }

  // A point of the viewport over the page's ink: x and y from 0 to 1.
  QPointF over(double x, double y) {
    const QRectF view = _viewport().rect();
    return QPointF(view.left() + view.width() * (0.2 + 0.6 * x), view.top() + view.height() * (0.1 + 0.8 * y));
  }

  // A sample of a pen on the tablet.
  void pen(QEvent::Type type, QPointF at, double pressure = 0.5) {
    static const QPointingDevice stylus(QStringLiteral("bench pen"), 7, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 1);
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QCoreApplication::postEvent(&_viewport(),
                                new QTabletEvent(type, &stylus, at, _viewport().mapToGlobal(at),
                                                 type == QEvent::TabletRelease ? 0 : pressure, 0, 0, 0, 0, 0,
                                                 Qt::NoModifier, button, held));
  }

 private:
  explicit WrittenPageView(int dpr) : _dpr(dpr) {
    _scene = std::make_unique<pdf_view_scene::Scene>(pdf_view_scene::Content{
        .strokes = 0, .pages = 300, .handwrittenPages = 2, .strokesPerHandwrittenPage = kStrokesPerPage});
    _commands = tk::Container::instance().put(std::make_shared<CommandManager>());
    _tool = std::make_shared<ToolDraw>();
    _scene->tools->setNewTool(_tool);
    QScreen* screen = QGuiApplication::screens().value(dpr == 2 ? 1 : 0, QGuiApplication::primaryScreen());
    _view = _scene->show(QSize(1200, 900), false, {}, screen);
    if (_view->devicePixelRatioF() != dpr) qFatal("no screen of device pixel ratio %d", dpr);
    rest();
  }

  InteractiveViewer& _viewport() { return _view->viewer()->viewport(); }

  int _dpr;
  std::unique_ptr<pdf_view_scene::Scene> _scene;
  std::shared_ptr<CommandManager> _commands;
  std::shared_ptr<ToolDraw> _tool;
  std::unique_ptr<PdfView> _view;
  static inline std::unique_ptr<WrittenPageView> _current;
};

struct Passes {
  FrameTimes wall;
  FrameTimes cpu;

  void add(const PaintPassApplication::Passes& passes) {
    wall.addAll(passes.wall);
    cpu.addAll(passes.cpu);
  }
};

void reportPasses(benchmark::State& state, BenchTargets& targets, const std::string& name, const Passes& passes) {
  targets.report(name + "_longest_pass_ms", passes.wall.percentile(1.0), 16);
  targets.report(name + "_pass_p99_ms", passes.wall.percentile(0.99), 16);
  targets.report(name + "_longest_pass_ui_cpu_ms", passes.cpu.percentile(1.0), 16);
  state.counters[name + "_passes_over_16ms"] = passes.wall.countOver(16);
  state.counters[name + "_passes"] = passes.wall.count();
}

// A pan with the wheel (Arg: the device pixel ratio): 40 notches down, 30
// ms apart, from the top of page 1 once the view has settled there, and
// the passes until it settles again; and the resident memory gained
// meanwhile.
void PageViewWheelPan(benchmark::State& state) {
  BenchTargets targets(state);
  WrittenPageView& page = WrittenPageView::of(int(state.range(0)));
  Passes passes;
  double growthMiB = 0;
  for (auto _ : state) {
    page.rest();
    // What the heap holds free goes back first, as it would over the time
    // a user takes to open a set and look at it.
    malloc_trim(0);
    const qint64 before = statusKilobytes("VmRSS:");
    qint64 most = before;
    for (int notch = 0; notch < 40; ++notch) {
      page.wheel(QPoint(0, -120));
      idle_wait::forMs(30);
      most = std::max(most, statusKilobytes("VmRSS:"));
    }
    page.settle();
    most = std::max(most, statusKilobytes("VmRSS:"));
    growthMiB = std::max(growthMiB, double(most - before) / 1024);
    passes.add(PaintPassApplication::takePasses());
  }
  reportPasses(state, targets, "pan", passes);
  targets.report("rss_growth_MiB", growthMiB, 100);
}

// A zoom with Ctrl and the wheel (Arg: the device pixel ratio): three
// notches in, 300 ms apart, and three out, and the passes until the view
// settles.
void PageViewWheelZoom(benchmark::State& state) {
  BenchTargets targets(state);
  WrittenPageView& page = WrittenPageView::of(int(state.range(0)));
  Passes passes;
  for (auto _ : state) {
    page.rest();
    for (int notch = 0; notch < 6; ++notch) {
      page.wheel(QPoint(0, notch < 3 ? 120 : -120), Qt::ControlModifier);
      idle_wait::forMs(300);
    }
    page.settle();
    passes.add(PaintPassApplication::takePasses());
  }
  reportPasses(state, targets, "zoom", passes);
}

// Strokes written with a pen over the ink (Arg: the device pixel
// ratio): from the press to the end of the first pass after it, and the
// passes from the release until the view settles.
void PageViewPenStrokes(benchmark::State& state) {
  BenchTargets targets(state);
  WrittenPageView& page = WrittenPageView::of(int(state.range(0)));
  page.rest();
  FrameTimes firstInk;
  Passes afterLift;
  int stroke = 0;
  for (auto _ : state) {
    const double x = 0.1 + 0.15 * (stroke % 5), y = 0.15 + 0.17 * (stroke / 5 % 5);
    ++stroke;
    QElapsedTimer pressed;
    pressed.start();
    page.pen(QEvent::TabletPress, page.over(x, y));
    page.pen(QEvent::TabletMove, page.over(x + 0.002, y));
    page.untilPainted();
    firstInk.add(double(pressed.nsecsElapsed()) / 1e6);
    for (int move = 2; move <= 40; ++move) {
      page.pen(QEvent::TabletMove, page.over(x + move * 0.002, y + 0.01 * std::sin(move * 0.5)));
      idle_wait::forMs(8);
    }
    PaintPassApplication::takePasses();
    page.pen(QEvent::TabletRelease, page.over(x + 0.08, y));
    page.settle();
    afterLift.add(PaintPassApplication::takePasses());
  }
  targets.report("first_ink_ms", firstInk.percentile(1.0), 16);
  reportPasses(state, targets, "after_lift", afterLift);
}

// Each ratio's view is made once, for all three.
BENCHMARK(PageViewWheelPan)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageViewWheelZoom)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageViewPenStrokes)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageViewWheelPan)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageViewWheelZoom)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageViewPenStrokes)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const OffscreenScreensOfBothRatios screens;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", screens.platform());
  const PrivateRunDirectories directories;
  PaintPassApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  WrittenPageView::close();
  benchmark::Shutdown();
  return 0;
}
