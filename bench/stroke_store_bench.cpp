// A large surface (20,000 strokes, 1,800,000 points: the most that stays
// within the cache's 64 MiB estimate) read back from the stroke document cache, and panned through the canvas tile cache. Reports
// the longest stall of the UI event loop while reading, and the frame-time
// percentiles and bytes held while panning.
#include "utils/canvas_tile_cache.h"
#include "utils/spatial_index.h"
#include "utils/stroke_document_cache.h"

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
constexpr int kPointsPerStroke = 90;

DrawPath syntheticStroke(int index, QRandomGenerator& random) {
  std::vector<DrawPoint> points;
  points.reserve(kPointsPerStroke);
  double x = 0, y = 0;
  for (int i = 0; i < kPointsPerStroke; ++i) {
    x += random.bounded(3.0);
    y += random.bounded(3.0) - 1.5;
    points.push_back({x, y, 0.5});
  }
  return DrawPath(DrawPath::Init{.id = QString::number(index),
                                 .studySetId = "set",
                                 .filePathName = "doc",
                                 .layerId = "layer",
                                 .pageNumber = 1,
                                 .brushType = EBrushType::pen,
                                 .pathType = EPathType::path,
                                 .color = 0xff000000,
                                 .baseStrokeWidth = 0.5,
                                 .opacity = 255,
                                 .points = std::move(points),
                                 .positionType = EPositionType::canvas,
                                 .offsetXOfPage = random.bounded(8000.0),
                                 .offsetYOfPage = random.bounded(8000.0),
                                 .width = 300,
                                 .height = 150});
}

// The longest gap between ticks of a 1 ms timer while the task runs.
template <typename T>
std::pair<T, qint64> runMeasuringStall(QCoro::Task<T> task) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  heartbeat.start(1);
  T result = QCoro::waitFor(std::move(task));
  return {std::move(result), longest};
}

void DocumentCacheRead(benchmark::State& state) {
  QRandomGenerator random(7);
  std::vector<tk::ChannelMap> rows;
  rows.reserve(kStrokes);
  for (int i = 0; i < kStrokes; ++i) rows.push_back(StrokeDocumentCache::snapshot(syntheticStroke(i, random)));
  const QString key = StrokeDocumentCache::key("bench.db", "set", "doc", "R1");
  QCoro::waitFor([](QString key, std::vector<tk::ChannelMap> rows) -> QCoro::Task<void> {
    co_await StrokeDocumentCache::writeAsync(key, std::move(rows));
  }(key, std::move(rows)));
  std::size_t strokeCount = 0;
  qint64 worstStall = 0;
  for (auto _ : state) {
    auto [strokes, stall] = runMeasuringStall(StrokeDocumentCache::readAsync(key));
    strokeCount = strokes ? strokes->size() : 0;
    worstStall = std::max(worstStall, stall);
  }
  state.counters["stall_ms"] = static_cast<double>(worstStall);
  state.counters["strokes"] = static_cast<double>(strokeCount);
}
BENCHMARK(DocumentCacheRead)->Unit(benchmark::kMillisecond)->Iterations(3);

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
