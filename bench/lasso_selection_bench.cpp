// The lasso's selection test when the pen is lifted over a page of 20,000
// strokes, and one frame of a move of 5,000 selected strokes drawn from
// their rasterised picture. Figures with a target print it beside them and
// count a miss in MISS.
#include "folira/drawpath/stroke_renderer.h"
#include "pages/study/state_machine/lasso_hit_test.h"
#include "pages/study/state_machine/lasso_stroke_raster.h"
#include "utils/draw_path_info_of.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <cmath>
#include <ctime>

namespace {

// Short handwriting strokes in rows over an A4 page, 24 points each.
DrawPathList pageOfStrokes(int count) {
  DrawPathList strokes;
  for (int i = 0; i < count; ++i) {
    std::vector<StrokePoint> points;
    for (int p = 0; p < 24; ++p) points.push_back({p * 0.6, 4 * std::sin(p / 3.0 + i), 0.5});
    const QPointF origin(20 + (i * 7) % 560, 20 + (i / 80) * 3.2);
    strokes.push_back(std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("s%1").arg(i), .studySetId = "set", .filePathName = "doc", .layerId = "layer",
        .pageNumber = 1, .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF1A237E,
        .baseStrokeWidth = 0.4, .opacity = 255, .points = StrokePointList::make(std::move(points)),
        .positionType = EPositionType::pdfPage, .offsetXOfPage = origin.x(), .offsetYOfPage = origin.y(),
        .width = 14, .height = 8}));
  }
  return strokes;
}

// A hand-drawn loop around the middle of the page, 240 points.
std::vector<QPointF> loop() {
  std::vector<QPointF> points;
  for (int i = 0; i < 240; ++i) {
    const double t = i * 2 * M_PI / 240;
    points.push_back({300 + 220 * std::cos(t) + 4 * std::sin(7 * t), 420 + 300 * std::sin(t)});
  }
  return points;
}

void BM_LassoSelectionTestOver20000Strokes(benchmark::State& state) {
  const DrawPathList strokes = pageOfStrokes(20000);
  const LassoHitTest test(loop());
  FrameTimes times;
  std::size_t met = 0;
  for (auto _ : state) {
    times.time(state, [&] {
      met = 0;
      for (const auto& stroke : strokes)
        if (test.meetsStroke(*stroke, QPointF(stroke->offsetXOfPage, stroke->offsetYOfPage))) ++met;
    });
  }
  state.counters["strokes_met"] = double(met);
  BenchTargets targets(state);
  targets.report("pointer_up_p99_ms", times.percentile(0.99), 100);
}
BENCHMARK(BM_LassoSelectionTestOver20000Strokes)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The processor time of the whole process, all its threads, in milliseconds.
double processorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// A frame of a running move, then of a running resize, of a selection of
// 5,000 strokes on a full page at pixel ratio 2: the picture recorded from
// the strokes is rasterised once where it rests, and each frame draws that
// image under the gesture's transform.
void BM_MoveFrameOf5000SelectedStrokes(benchmark::State& state) {
  const DrawPathList strokes = pageOfStrokes(5000);
  std::vector<DrawPathInfo> infos;
  for (const auto& stroke : strokes) infos.push_back(drawPathInfoOf(*stroke));
  QPicture picture;
  {
    QPainter recorder(&picture);
    StrokeRenderOptions options;
    options.cacheStableStrokeBatch = false;
    options.rasterCache = false;
    StrokeRenderer().renderStrokes(recorder, infos, options);
  }
  QImage frame(1200, 1600, QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(2);
  LassoStrokeRaster raster;
  const QTransform rest;
  double rasterizeMs = 0;
  {
    frame.fill(Qt::white);
    QPainter painter(&frame);
    const double before = processorMilliseconds();
    raster.draw(painter, picture, rest);
    rasterizeMs = processorMilliseconds() - before;
  }
  FrameTimes times;
  FrameTimes processor;
  int step = 0;
  for (auto _ : state) {
    const double before = processorMilliseconds();
    times.time(state, [&] {
      frame.fill(Qt::white);
      QPainter painter(&frame);
      painter.setRenderHint(QPainter::Antialiasing);
      ++step;
      painter.translate(step % 40, step % 30);
      // Every other frame a resize, which scales the image as well.
      if (step % 2 == 0) painter.scale(1 + (step % 10) * 0.01, 1 + (step % 10) * 0.01);
      raster.draw(painter, picture, rest);
    });
    processor.add(processorMilliseconds() - before);
  }
  state.counters["rasterizations"] = double(raster.rasterizations());
  state.counters["rasterize_cpu_ms"] = rasterizeMs;
  state.counters["frame_cpu_mean_ms"] = processor.meanOf(0, std::size_t(step));
  state.counters["frame_cpu_p99_ms"] = processor.percentile(0.99);
  BenchTargets targets(state);
  targets.report("frame_p99_ms", times.percentile(0.99), 16);
}
BENCHMARK(BM_MoveFrameOf5000SelectedStrokes)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
