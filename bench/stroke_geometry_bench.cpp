// Stroke geometry and rendering: a live fountain stroke frame by frame, a
// full page of finished fountain strokes painted directly and at rest
// through its backing images, and batches of segment strokes.
// The live stroke over a page of 20,000 finished strokes is measured in
// page_ink_bench. Figures with a target print it beside them and count a
// miss in MISS.
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/live_stroke_layer.h"
#include "folira/drawpath/stroke_renderer.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "growing_live_stroke.h"
#include "gui_benchmark_main.h"
#include "handwriting_strokes.h"
#include "inked_page.h"
#include "thread_cpu_time.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void reportPercentiles(benchmark::State& state, const FrameTimes& frames) {
  state.counters["p50_ms"] = frames.percentile(0.5);
  state.counters["p99_ms"] = frames.percentile(0.99);
}

// A page of A4 drawn at 3 pixels per millimetre.
constexpr double kPixelsPerMillimetre = 3.0;

QImage pageImage() {
  QImage image(int(210 * kPixelsPerMillimetre), int(297 * kPixelsPerMillimetre), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

void paint(QImage& image, const std::vector<DrawPathInfo>& strokes, bool preview = false) {
  QPainter painter(&image);
  painter.scale(kPixelsPerMillimetre, kPixelsPerMillimetre);
  if (preview) {
    StrokeRenderer().renderFastPreview(painter, strokes);
  } else {
    StrokeRenderer().renderStrokes(painter, strokes);
  }
}

// One stroke grows by a point per frame up to 2000 points; every frame
// builds its live geometry (and, with paint, paints it through the layer
// that views keep for it).
template <bool withPaint>
void liveFountainStroke(benchmark::State& state) {
  BenchTargets targets(state);
  GrowingLiveStroke live;
  FrameTimes frames;
  QImage image = pageImage();
  LiveStrokeLayer layer;
  for (auto _ : state) {
    const DrawPathInfo stroke = live.next();
    const StrokePointList& points = *stroke.points();
    frames.time(state, [&] {
      if (withPaint) {
        QPainter painter(&image);
        painter.scale(kPixelsPerMillimetre, kPixelsPerMillimetre);
        layer.paint(painter, {stroke});
      } else {
        benchmark::DoNotOptimize(FountainStrokeGeometry::buildVertices(
            stroke.id(), points, 0.3, 0.5, 1.0, {.opaque = true, .preview = true, .realPointCount = int(points.size())}));
      }
    });
  }
  reportPercentiles(state, frames);
  const double first = frames.meanOf(0, 200), last = frames.meanOf(1800, 2000);
  state.counters["first200_ms"] = first;
  state.counters["last200_ms"] = last;
  targets.report("p99_ms", frames.percentile(0.99), 2);
  targets.report("last_over_first", first > 0 ? last / first : 0, 1.3);
}

void LiveFountainStrokeGeometry(benchmark::State& state) { liveFountainStroke<false>(state); }
void LiveFountainStrokeFrame(benchmark::State& state) { liveFountainStroke<true>(state); }
BENCHMARK(LiveFountainStrokeGeometry)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveFountainStrokeFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

std::vector<DrawPathInfo> fountainPage(const QString& prefix) {
  std::vector<DrawPathInfo> strokes;
  strokes.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    const QPointF origin(8 + (i % 4) * 50, 10 + (i / 4) * 1.1);
    strokes.push_back(fountainStroke(prefix + QString::number(i), StrokePointList::make(handwriting(200, origin, i))));
  }
  return strokes;
}

// Finished strokes seen for the first time: the outline and the union mesh
// (0), or the opaque outline the renderer asks for (1).
void ColdFinalUnionMesh(benchmark::State& state) {
  int round = 0;
  const FountainVertexOptions options{.opaque = state.range(0) == 1};
  for (auto _ : state) {
    const auto page = fountainPage(QStringLiteral("cold-%1-%2-").arg(state.range(0)).arg(round++));
    const auto start = Clock::now();
    for (const DrawPathInfo& stroke : page) {
      benchmark::DoNotOptimize(
          FountainStrokeGeometry::buildVertices(stroke.id(), *stroke.points(), 0.3, 0.5, 1.0, options));
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
  }
  state.counters["strokes"] = 1000;
}
BENCHMARK(ColdFinalUnionMesh)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The frames a view shows once it rests at a placement, at 60 a second,
// until the page's backing is laid there again: each from the events it
// handles (the work handed over, the images swapped in) through its paint,
// in wall and UI-thread CPU time. Between frames the view sleeps, and the
// events meanwhile wait for the next frame.
struct RestingFrames {
  static constexpr int kFrameMs = 16;
  // A placement that needs no new backing still shows this many frames.
  static constexpr int kFramesAtLeast = 10;
  FrameTimes wall, cpu;

  void restAt(inked_page::SettledPage& page, double scale, QPointF shift) {
    QElapsedTimer resting;
    resting.start();
    for (int shown = 0; shown < kFramesAtLeast || page.ink.isRasterising() || !page.ink.paintedExactly(); ++shown) {
      QElapsedTimer frameTime;
      frameTime.start();
      wall.add(inked_page::timedMs(
          [&] {
            QCoreApplication::processEvents();
            inked_page::paintPage(page.frame, page.ink, scale, shift);
          },
          &cpu));
      if (resting.elapsed() > 120000) return;
      QThread::msleep(std::max<qint64>(0, kFrameMs - frameTime.elapsed()));
    }
  }
};

// A page of 20,000 fountain strokes as a page view shows it at rest (Args:
// the placement, the screen's device pixel ratio): each step puts the view
// at a new placement and times the frames that follow. The placement stays
// (0), is another zoom (1) or another sub-pixel offset (2).
void FountainPageRepaint(benchmark::State& state) {
  BenchTargets targets(state);
  // The strokes of every case keep the geometry the first case built.
  static const std::vector<DrawPathInfo> strokes =
      inked_page::strokesOver(inked_page::kStrokes, inked_page::kPage, QStringLiteral("resting-"));
  inked_page::SettledPage page(strokes, double(state.range(1)));
  constexpr std::array kZooms{1.1, 0.85, 1.3, 0.95, 1.2};
  RestingFrames frames;
  std::size_t step = 0;
  for (auto _ : state) {
    const double zoom = state.range(0) == 1 ? kZooms[step % kZooms.size()] : 1;
    const QPointF shift = state.range(0) == 2 ? QPointF(0.37, 0.29) * double(step + 1) : QPointF();
    frames.restAt(page, inked_page::kPixelsPerMillimetre * zoom, shift);
    ++step;
  }
  targets.report("p99_ms", frames.wall.percentile(0.99), 16);
  targets.report("ui_cpu_p99_ms", frames.cpu.percentile(0.99), 16);
  targets.report("ui_cpu_max_ms", frames.cpu.percentile(1.0), 16);
  state.counters["max_ms"] = frames.wall.percentile(1.0);
}
BENCHMARK(FountainPageRepaint)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void FountainPageFastPreview(benchmark::State& state) {
  const auto page = fountainPage(QStringLiteral("preview-"));
  QImage image = pageImage();
  FrameTimes frames;
  for (auto _ : state) frames.time(state, [&] { paint(image, page, true); });
  reportPercentiles(state, frames);
}
BENCHMARK(FountainPageFastPreview)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The finished geometry of a 50-point stroke built as a loader worker
// builds it (outline, opaque meshes, their united outlines), on one thread:
// 20,000 of them on eight workers within a few seconds wants well under
// 2 ms each. Timed in the thread's CPU time, which a busy machine leaves as
// it is.
void FinishedFountainGeometryBuild(benchmark::State& state) {
  BenchTargets targets(state);
  constexpr int kStrokes = 500;
  std::vector<std::vector<StrokePoint>> strokes;
  strokes.reserve(kStrokes);
  for (int i = 0; i < kStrokes; ++i) strokes.push_back(handwriting(50, QPointF(10 + i % 15 * 12, 10), i));
  FrameTimes perStroke;
  for (auto _ : state) {
    for (const std::vector<StrokePoint>& points : strokes) {
      const double start = threadCpuMs();
      benchmark::DoNotOptimize(FountainStrokeGeometry::buildFinished(points, 0.3, 0.5, 1));
      perStroke.add(threadCpuMs() - start);
    }
  }
  targets.report("p50_ms", perStroke.percentile(0.5), 1);
  targets.report("mean_ms", perStroke.meanOf(0, kStrokes), 1);
}
BENCHMARK(FinishedFountainGeometryBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

double heapBytesInUse() { return double(mallinfo2().uordblks); }

// The heap a finished 50-point fountain stroke keeps once a page opens it:
// its geometry built as the loader builds it and attached to its points.
void FinishedFountainStrokeMemory(benchmark::State& state) {
  BenchTargets targets(state);
  constexpr int kStrokes = 2000;
  double bytesPerStroke = 0;
  int round = 0;
  for (auto _ : state) {
    std::vector<DrawPathInfo> strokes;
    strokes.reserve(kStrokes);
    for (int i = 0; i < kStrokes; ++i) {
      const QString id = QStringLiteral("kept-%1-%2").arg(round).arg(i);
      strokes.push_back(fountainStroke(id, StrokePointList::make(handwriting(50, QPointF(10 + i % 15 * 12, 10), i))));
    }
    ++round;
    const double before = heapBytesInUse();
    for (const DrawPathInfo& stroke : strokes) {
      const StrokePointList& points = *stroke.points();
      FountainStrokeGeometry::attachFinished(
          points, StrokeRenderer::fountainKey(stroke), stroke.traceCalmness(), stroke.width(), stroke.scale(),
          FountainStrokeGeometry::buildFinished(points.points(), stroke.traceCalmness(), stroke.width(), stroke.scale()));
    }
    bytesPerStroke = std::max(bytesPerStroke, (heapBytesInUse() - before) / kStrokes);
  }
  targets.report("heap_bytes_per_stroke", bytesPerStroke, 5 * 1024);
}
BENCHMARK(FinishedFountainStrokeMemory)->Iterations(2)->Unit(benchmark::kMillisecond);

std::vector<DrawPathInfo> segmentPage(const QString& prefix) {
  std::vector<DrawPathInfo> strokes;
  strokes.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    const QPointF origin(5 + (i % 10) * 20, 8 + (i / 10) * 0.55);
    strokes.push_back(DrawPathInfo({.id = prefix + QString::number(i),
                                    .color = QColor(40, 40, 40),
                                    .points = StrokePointList::make(handwriting(40, origin, i)),
                                    .width = 0.35,
                                    .version = 1}));
  }
  return strokes;
}

void SegmentStrokesCold(benchmark::State& state) {
  QImage image = pageImage();
  int round = 0;
  FrameTimes frames;
  for (auto _ : state) {
    const auto page = segmentPage(QStringLiteral("seg-cold-%1-").arg(round++));
    frames.time(state, [&] { paint(image, page); });
  }
  reportPercentiles(state, frames);
}
BENCHMARK(SegmentStrokesCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void SegmentStrokesWarm(benchmark::State& state) {
  const auto page = segmentPage(QStringLiteral("seg-warm-"));
  QImage image = pageImage();
  paint(image, page);
  FrameTimes frames;
  for (auto _ : state) frames.time(state, [&] { paint(image, page); });
  reportPercentiles(state, frames);
}
BENCHMARK(SegmentStrokesWarm)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void SegmentStrokesFastPreview(benchmark::State& state) {
  const auto page = segmentPage(QStringLiteral("seg-preview-"));
  QImage image = pageImage();
  paint(image, page, true);
  FrameTimes frames;
  for (auto _ : state) frames.time(state, [&] { paint(image, page, true); });
  reportPercentiles(state, frames);
}
BENCHMARK(SegmentStrokesFastPreview)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
