// Handwriting recognition through the zinnia backend with the installed
// model, and the line split of a page of strokes.
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "plugin/zinnia_recognizer_backend.h"
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QCoreApplication>(argc, argv); }
