#include "utils/stroke_shape_cache.h"

#include "support/crossing_strokes.h"
#include "utils/stroke_lays.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::crossingStrokes;
using tk::test::laidAsATile;
using tk::test::waveStroke;

const StrokeRenderOptions deferred{.cacheStableStrokeBatch = false, .deferFountainGeometry = true};

// Works on a copy of the fields and builds a new stroke from it, so the original stays as it was
// for the comparison.
DrawPathInfo changed(const DrawPathInfo& stroke, const std::function<void(DrawPathInfo::Fields&)>& change) {
  DrawPathInfo::Fields fields = stroke.fields();
  change(fields);
  return DrawPathInfo(std::move(fields));
}

}  // namespace

// Shapes laid as the renderer's own, markers first, fountain ink before
// other ink; a marker's and a fountain stroke's shape is made once.
TEST(StrokeShapeCache, KeepsTheShapesOfMarkersAndFountainInkAsTheRendererLaysThem) {
  const std::vector<DrawPathInfo> strokes = crossingStrokes();
  const StrokeRenderOptions options{.cacheStableStrokeBatch = false};
  StrokeShapeCache cache;
  const std::vector<InkShapePtr> first = cache.shapesOf(strokes, options);
  // Joins the cached shapes into one lay and compares it with one the renderer makes from the same
  // strokes without the cache.
  EXPECT_TRUE(laidAsATile(stroke_lays::layOf(first)) == laidAsATile(stroke_lays::shapesLay(strokes, options)));
  const std::vector<InkShapePtr> again = cache.shapesOf(strokes, options);
  ASSERT_EQ(first.size(), again.size());
  EXPECT_EQ(first[0], again[0]) << "the marker";
  EXPECT_EQ(first[1], again[1]) << "the fountain stroke";
  // Still two entries after two calls, so the second call added nothing.
  EXPECT_EQ(cache.debugSize(), 2u);
}

// Anything that changes how a stroke looks makes its shape again.
TEST(StrokeShapeCache, AStrokeThatLooksOtherwiseGetsAShapeOfItsOwn) {
  const DrawPathInfo fountain = crossingStrokes().front();
  const StrokeRenderOptions options{.cacheStableStrokeBatch = false};
  const struct {
    const char* name;
    DrawPathInfo stroke;
    bool darkMode;
  } cases[] = {
      {"moved", changed(fountain, [](auto& fields) { fields.offset += QPointF(4, 0); }), false},
      {"recoloured", changed(fountain, [](auto& fields) { fields.color = Qt::red; }), false},
      {"widened", changed(fountain, [](auto& fields) { fields.width *= 2; }), false},
      {"a later version", changed(fountain, [](auto& fields) { ++fields.version; }), false},
      {"in the dark theme", fountain, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache for each case, so that no shape from an earlier case can be found in it.
    StrokeShapeCache cache;
    const InkShapePtr before = cache.shapesOf({fountain}, options).front();
    StrokeRenderOptions now = options;
    // For the dark theme the stroke is unchanged and only this option differs, so the options have
    // to count towards the match as well.
    now.darkMode = c.darkMode;
    const InkShapePtr after = cache.shapesOf({c.stroke}, now).front();
    EXPECT_NE(before, after);
    // A different pointer alone could still hold the old look; this compares it with the changed
    // stroke laid afresh.
    EXPECT_TRUE(laidAsATile(stroke_lays::layOf({after})) == laidAsATile(stroke_lays::shapesLay({c.stroke}, now)));
  }
}

// A stand-in is kept while the stroke's geometry is still to come, and
// gives way to the stroke's shape once it came.
TEST(StrokeShapeCache, AStandInGivesWayOnceTheGeometryCame) {
  const DrawPathInfo fountain = waveStroke("awaited", 2, 0xFF1A237E, 2.5, false, {10, 40});
  StrokeShapeCache cache;
  const InkShapePtr standIn = cache.shapesOf({fountain}, deferred).front();
  ASSERT_TRUE(standIn->standInPoints);
  // Keeps the event loop running while the geometry is built, for up to 20 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return StrokeRenderer::hasFinishedFountainGeometry(fountain); }, 20000));
  const InkShapePtr shape = cache.shapesOf({fountain}, deferred).front();
  EXPECT_FALSE(shape->standInPoints);
  EXPECT_EQ(cache.shapesOf({fountain}, deferred).front(), shape);
}
