#include "utils/stroke_lays.h"

#include "folira/drawpath/fountain_geometry_loader.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::shared_ptr<const StrokePointList> wave(QPointF origin, int count, double phase) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({origin.x() + i * 1.7, origin.y() + 9 * std::sin(i * 0.35 + phase), 0.4 + 0.3 * std::cos(i * 0.2)});
  return StrokePointList::make(std::move(points));
}

DrawPathInfo stroke(const QString& id, qint64 algorithm, QRgb colour, double width, bool marker, QPointF origin) {
  return DrawPathInfo({.id = id,
                       .strokeAlgorithmVersion = algorithm,
                       .color = QColor::fromRgba(colour),
                       .points = wave(origin, 40, origin.x()),
                       .offset = QPointF(3, 5),
                       .width = width,
                       .version = 1,
                       .isMarker = marker});
}

// Fountain ink, a pen's segment ink, translucent segment ink and a marker,
// crossing each other.
std::vector<DrawPathInfo> crossingStrokes() {
  return {stroke("fountain", 2, 0xFF1A237E, 2.5, false, {10, 40}),
          stroke("segment", 0, 0xFFD32F2F, 2, false, {20, 50}),
          stroke("translucent", 0, 0x8000A000, 3, false, {15, 60}),
          stroke("marker", 0, 0x8CFFD600, 8, true, {5, 45})};
}

QImage paperOf(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// Laid as a tile image is: scaled from scene units to its pixels.
QImage laid(const std::function<void(QPainter&)>& lay) {
  QImage image = paperOf(QSize(300, 240));
  QPainter painter(&image);
  painter.scale(2.5, 2.5);
  lay(painter);
  return image;
}

// Filled as a worker fills them, not copied from cached images.
const StrokeRenderOptions options{.cacheStableStrokeBatch = false, .rasterCache = false};

}  // namespace

// The shapes a tile now records lay the very pixels of the vector picture
// it recorded of the renderer before, and of the renderer itself.
TEST(StrokeLays, ShapesLayTheRenderersVeryPixels) {
  const std::vector<DrawPathInfo> strokes = crossingStrokes();
  const QImage rendered = laid([&](QPainter& painter) { StrokeRenderer().renderStrokes(painter, strokes, options); });
  QPicture picture;
  {
    QPainter recorder(&picture);
    StrokeRenderer().renderStrokes(recorder, strokes, options);
  }
  const QImage played = laid([&](QPainter& painter) { painter.drawPicture(0, 0, picture); });
  const CanvasTileCache::DetachedLay lay = stroke_lays::shapesLay(strokes, options);
  ASSERT_TRUE(lay);
  const QImage fromShapes = laid(lay);
  EXPECT_TRUE(fromShapes == played);
  EXPECT_TRUE(fromShapes == rendered);
  EXPECT_FALSE(fromShapes == paperOf(fromShapes.size()));
  EXPECT_FALSE(stroke_lays::shapesLay({}, options));
}

// A fountain stroke whose geometry is still to come is laid as its
// stand-in, and its geometry is asked for; once it came, the shapes lay it
// in full.
TEST(StrokeLays, StrokesWithoutGeometryLayTheirStandInsUntilItComes) {
  const DrawPathInfo fountain = stroke("deferred", 2, 0xFF1A237E, 2.5, false, {10, 40});
  const StrokeRenderOptions deferred{.cacheStableStrokeBatch = false, .deferFountainGeometry = true};
  const QImage early = laid(stroke_lays::shapesLay({fountain}, deferred));
  EXPECT_TRUE(early == laid(stroke_lays::standInsLay({fountain}, deferred)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return StrokeRenderer::hasFinishedFountainGeometry(fountain); }, 20000));
  const QImage full = laid(stroke_lays::shapesLay({fountain}, deferred));
  EXPECT_FALSE(full == early);
  EXPECT_TRUE(full == laid([&](QPainter& painter) { StrokeRenderer().renderStrokes(painter, {fountain}, options); }));
}
