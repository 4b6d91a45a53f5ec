// The canvas answer of a review while the user pans: 50,000 strokes spread
// over a board of 10 by 10 metres, painted into a 1280 × 800 view at
// device pixel ratio 2, zoomed to 200 %. Only the strokes that reach into
// view are drawn; those new to it are drawn as stand-ins until workers have
// built their outlines, and the event loop runs between frames as the
// screen's does. Target: frames under 16 ms, on average and at worst.
#include "../tools/idle_wait.h"
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "folira/drawpath/fountain_geometry_loader.h"
#include "pages/review/review_infinite_canvas_painter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kStrokes = 50000;

std::shared_ptr<ReviewDocumentPreview> boardWithStrokes() {
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->documentExists = true;
  preview->documentType = DocumentType::infiniteCanvas;
  ReviewDocumentLayerPreview layer;
  for (int i = 0; i < kStrokes; ++i) {
    std::vector<StrokePoint> points;
    for (int p = 0; p < 24; ++p) points.push_back({p * 1.5, (p % 5) * 0.8, 0.5});
    const double x = (i % 250) * 40.0 - 5000;
    const double y = (i / 250) * 50.0 - 5000;
    layer.drawPaths.push_back({std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("s%1").arg(i), .studySetId = "set", .filePathName = "board.canvas", .layerId = "l",
        .pageNumber = 1, .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF1F2937,
        .baseStrokeWidth = 0.6, .opacity = 255, .points = StrokePointList::make(std::move(points)),
        .positionType = EPositionType::canvas, .offsetXOfPage = x, .offsetYOfPage = y, .width = 36, .height = 4})});
  }
  preview->scene.layers = {std::move(layer)};
  return preview;
}

void BM_PanningTheCanvasAnswer(benchmark::State& state) {
  const auto preview = boardWithStrokes();
  std::unordered_map<const StrokePointList*, QRectF> bounds;
  QImage frame(QSize(1280, 800) * 2, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(2);
  const double zoom = 2;
  const double scene = ReviewInfiniteCanvasPainter::sceneOffset;
  int step = 0;
  auto paintFrame = [&] {
    const double panned = (step++ % 200) * 4.0;
    QPainter canvas(&frame);
    const QTransform matrix(zoom, 0, 0, zoom, 640 - zoom * (scene + panned), 400 - zoom * scene);
    ReviewInfiniteCanvasPainter({.preview = preview, .strokeBounds = &bounds, .deferGeometry = true})
        .paint(canvas, QSize(1280, 800), matrix);
  };
  // The view as it opens and settles: the outlines in view built.
  paintFrame();
  idle_wait::until([] { return FountainGeometryLoader::instance().pendingCount() == 0; }, 5000);
  for (int i = 0; i < 4; ++i) paintFrame();
  double slowest = 0;
  double total = 0;
  int frames = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    paintFrame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    slowest = std::max(slowest, ms);
    total += ms;
    ++frames;
    state.SetIterationTime(ms / 1000);
    QCoreApplication::processEvents();
  }
  BenchTargets targets(state);
  targets.report("mean_frame_ms", total / std::max(frames, 1), 16);
  // A frame where strokes enter or leave the view lays the batch anew.
  targets.report("slowest_frame_ms", slowest, 16);
}
BENCHMARK(BM_PanningTheCanvasAnswer)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
