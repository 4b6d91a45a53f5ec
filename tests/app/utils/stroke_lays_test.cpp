#include "utils/stroke_lays.h"

#include "folira/drawpath/fountain_geometry_loader.h"
#include "support/crossing_strokes.h"

#include <QPainter>
#include <QPicture>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::crossingStrokes;
using tk::test::laidAsATile;
using tk::test::paperOf;
using tk::test::waveStroke;

// Filled as a worker fills them, not copied from cached images.
const StrokeRenderOptions options{.cacheStableStrokeBatch = false, .rasterCache = false};

}  // namespace

// The shapes a tile now records lay the very pixels of the vector picture
// it recorded of the renderer before, and of the renderer itself.
TEST(StrokeLays, ShapesLayTheRenderersVeryPixels) {
  const std::vector<DrawPathInfo> strokes = crossingStrokes();
  const QImage rendered = laidAsATile([&](QPainter& painter) { StrokeRenderer().renderStrokes(painter, strokes, options); });
  QPicture picture;
  {
    QPainter recorder(&picture);
    StrokeRenderer().renderStrokes(recorder, strokes, options);
  }
  const QImage played = laidAsATile([&](QPainter& painter) { painter.drawPicture(0, 0, picture); });
  const CanvasTileCache::DetachedLay lay = stroke_lays::shapesLay(strokes, options);
  ASSERT_TRUE(lay);
  const QImage fromShapes = laidAsATile(lay);
  EXPECT_TRUE(fromShapes == played);
  EXPECT_TRUE(fromShapes == rendered);
  EXPECT_FALSE(fromShapes == paperOf(fromShapes.size()));
  EXPECT_FALSE(stroke_lays::shapesLay({}, options));
}

// A fountain stroke whose geometry is still to come is laid as its
// stand-in, and its geometry is asked for; once it came, the shapes lay it
// in full.
TEST(StrokeLays, StrokesWithoutGeometryLayTheirStandInsUntilItComes) {
  const DrawPathInfo fountain = waveStroke("deferred", 2, 0xFF1A237E, 2.5, false, {10, 40});
  const StrokeRenderOptions deferred{.cacheStableStrokeBatch = false, .deferFountainGeometry = true};
  const QImage early = laidAsATile(stroke_lays::shapesLay({fountain}, deferred));
  EXPECT_TRUE(early == laidAsATile(stroke_lays::standInsLay({fountain}, deferred)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return StrokeRenderer::hasFinishedFountainGeometry(fountain); }, 20000));
  const QImage full = laidAsATile(stroke_lays::shapesLay({fountain}, deferred));
  EXPECT_FALSE(full == early);
  EXPECT_TRUE(full == laidAsATile([&](QPainter& painter) { StrokeRenderer().renderStrokes(painter, {fountain}, options); }));
}
