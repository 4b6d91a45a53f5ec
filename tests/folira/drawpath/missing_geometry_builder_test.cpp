#include "folira/drawpath/missing_geometry_builder.h"

#include "folira/drawpath/stroke_geometry_generator.h"
#include "folira/drawpath/stroke_renderer.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <cmath>

namespace {

std::shared_ptr<StrokePointList> wave(int count = 40) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) points.push_back({10 + i * 4.5, 50 + 25 * std::sin(i * 0.4), 0.4 + (i % 5) * 0.2});
  return StrokePointList::make(std::move(points));
}

// A list of its own: fountain geometry is kept with the point list.
DrawPathInfo stroke(const QString& id, qint64 algorithm, QColor colour, bool marker = false, bool live = false,
                    std::shared_ptr<StrokePointList> points = wave()) {
  return DrawPathInfo({.id = id, .strokeAlgorithmVersion = algorithm, .color = colour, .points = std::move(points),
                       .offset = {3.5, 1.25}, .width = 4, .version = 1, .isMarker = marker, .isLive = live});
}

bool hasGeometry(const DrawPathInfo& stroke) {
  return stroke.strokeAlgorithmVersion() >= 1 ? StrokeRenderer::hasFinishedFountainGeometry(stroke)
                                              : StrokeGeometryGenerator::hasFinished(stroke);
}

QImage laid(const DrawPathInfo& stroke) {
  QImage image(220, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  StrokeRenderer().renderStrokes(painter, {stroke}, {.cacheStableStrokeBatch = false, .rasterCache = false});
  return image;
}

// Geometry built ahead on the workers lays the pixels of the geometry the
// renderer builds on the spot for the same stroke under another name.
TEST(MissingGeometryBuilder, BuildsAheadWhatTheRendererWouldBuildOnTheSpot) {
  struct Case {
    const char* kind;
    qint64 algorithm;
    QColor colour;
  };
  for (const Case& c : {Case{"segment", 0, QColor(20, 20, 120)}, Case{"translucent", 0, QColor(200, 20, 20, 120)},
                        Case{"fountain", 1, QColor(20, 20, 20)}}) {
    // Names of this run alone: the process keeps segment geometry by name,
    // also from an earlier run of this test.
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const DrawPathInfo ahead = stroke(QStringLiteral("ahead-%1-%2").arg(c.kind, run), c.algorithm, c.colour);
    const DrawPathInfo onTheSpot = stroke(QStringLiteral("on-the-spot-%1-%2").arg(c.kind, run), c.algorithm, c.colour);
    ASSERT_FALSE(hasGeometry(ahead)) << c.kind;

    QCoro::waitFor(MissingGeometryBuilder::buildAsync({ahead}));

    EXPECT_TRUE(hasGeometry(ahead)) << c.kind;
    EXPECT_EQ(laid(ahead), laid(onTheSpot)) << c.kind;
  }
}

// Markers and live strokes are drawn without finished geometry; an empty
// stroke has none to build.
TEST(MissingGeometryBuilder, LeavesStrokesWithoutFinishedGeometryAlone) {
  const std::vector<DrawPathInfo> strokes{
      stroke("marker-left-alone", 0, Qt::yellow, true), stroke("live-left-alone", 0, Qt::black, false, true),
      stroke("live-fountain-left-alone", 1, Qt::black, false, true),
      stroke("empty-left-alone", 0, Qt::black, false, false, StrokePointList::make())};

  QCoro::waitFor(MissingGeometryBuilder::buildAsync(strokes));

  for (const DrawPathInfo& left : strokes) EXPECT_FALSE(hasGeometry(left)) << left.id().toStdString();
}

// The caller's thread goes on while the workers build.
TEST(MissingGeometryBuilder, ReturnsToTheCallerWhileTheWorkersBuild) {
  const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::vector<DrawPathInfo> strokes;
  for (int i = 0; i < 200; ++i)
    strokes.push_back(stroke(QStringLiteral("many-%1-%2").arg(i).arg(run), 0, Qt::black, false, false, wave(400)));

  QCoro::Task<void> building = MissingGeometryBuilder::buildAsync(strokes);
  EXPECT_FALSE(building.isReady());
  QCoro::waitFor(std::move(building));

  for (const DrawPathInfo& built : strokes) EXPECT_TRUE(hasGeometry(built)) << built.id().toStdString();
}

}  // namespace
