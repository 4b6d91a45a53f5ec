// A large surface (20,000 strokes) panned through the canvas tile cache:
// frame-time percentiles and the bytes held while panning.
#include "utils/canvas_tile_cache.h"
#include "utils/spatial_index.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kStrokes = 20000;

void TileCachePanning(benchmark::State& state) {
  QRandomGenerator random(11);
  SpatialIndex<QLineF> index;
  for (int i = 0; i < kStrokes; ++i) {
    const QPointF start(random.bounded(8000.0), random.bounded(8000.0));
    const QLineF line(start, start + QPointF(random.bounded(200.0), random.bounded(100.0)));
    index.upsert(QString::number(i), QRectF(line.p1(), line.p2()).normalized().adjusted(-2, -2, 2, 2), line);
  }
  const std::function<void(QPainter&, const std::vector<QLineF>&)> painter = [](QPainter& p, const auto& items) {
    p.setPen(QPen(Qt::black, 2));
    for (const QLineF& line : items) p.drawLine(line);
  };
  const std::function<std::vector<QLineF>(const QRectF&)> query = [&](const QRectF& area) {
    return index.query(area);
  };
  CanvasTileCache cache([] {});
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> frameMs;
  qint64 mostBytes = 0;
  double x = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QPainter canvas(&frame);
    cache.paintScene<QLineF>(canvas, 1.0, painter, query, 1, "doc", QRectF(x, 2000, 1920, 1080));
    canvas.end();
    frameMs.push_back(timer.nsecsElapsed() / 1e6);
    mostBytes = std::max(mostBytes, cache.debugBytes());
    x = std::fmod(x + 40, 6000);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  std::sort(frameMs.begin(), frameMs.end());
  const auto percentile = [&](double p) { return frameMs[static_cast<std::size_t>(frameMs.size() * p)]; };
  state.counters["p50_ms"] = percentile(0.5);
  state.counters["p90_ms"] = percentile(0.9);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["max_bytes"] = static_cast<double>(mostBytes);
}
BENCHMARK(TileCachePanning)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
