/*
 * Compares the boxes computed for strokes with boxes worked out by hand. strokeBounds either
 * estimates, widening the box of the points by a margin, or measures the outline of a fountain
 * stroke, here one with algorithm 1. StrokeSampleBoundsCache answers the plain box of the points
 * moved by the stroke's offset, and has to notice when the points behind a stroke change.
 */
#include "utils/stroke_bounds.h"
#include "utils/stroke_sample_bounds_cache.h"

#include "support/test_strokes.h"

#include <gtest/gtest.h>

namespace {

DrawPath stroke(std::vector<DrawPoint> points, double width = 1, qint64 algorithm = 0,
                EPositionType position = EPositionType::canvas) {
  return tk::test::makeStroke(
      {.points = std::move(points), .width = width, .algorithm = algorithm, .position = position});
}

void expectRect(const QRectF& actual, double left, double top, double right, double bottom) {
  EXPECT_NEAR(actual.left(), left, 1e-9);
  EXPECT_NEAR(actual.top(), top, 1e-9);
  EXPECT_NEAR(actual.right(), right, 1e-9);
  EXPECT_NEAR(actual.bottom(), bottom, 1e-9);
}

TEST(StrokeBounds, AStrokeWithoutPointsIsAPointAtItsOffset) {
  // The width of 40 must not widen the box when there is no point to draw, under either algorithm.
  for (qint64 algorithm : {0, 1}) {
    DrawPath empty = stroke({}, 40, algorithm);
    empty.offsetXOfPage = 7;
    empty.offsetYOfPage = -3;
    expectRect(strokeBounds(empty), 7, -3, 7, -3);
  }
}

TEST(StrokeBounds, TheEstimateGrowsByWidthPressureAndExtent) {
  // The margin is 1.01, not 0.51: a pressure below 1 does not narrow it.
  expectRect(strokeBounds(stroke({{10, 20, 0.5}})), 8.99, 18.99, 11.01, 21.01);
  // The highest pressure, 2, and the longer side, 80, set the margin for all four sides.
  DrawPath moved = stroke({{0, 0, 2}, {80, 40, 0.5}}, 1);
  moved.offsetXOfPage = 100;
  // grows by 1 * 2 + 80 / 8 + 0.01
  expectRect(strokeBounds(moved), 100 - 12.01, -12.01, 180 + 12.01, 52.01);
  // The width is in millimetres here: 0.5 mm is about 1.417 points, and the fixed 0.01 brings the
  // margin to 1.427.
  const QRectF page = strokeBounds(stroke({{0, 0, 0.2}}, 0.5, 0, EPositionType::pdfPage), true, pointsPerMillimetre);
  EXPECT_LE(page.left(), -1.427);
  EXPECT_GE(page.bottom(), 1.427);
}

TEST(StrokeBounds, FountainStrokesUseTheirOutlineUnlessTheEstimateIsAsked) {
  const DrawPath fountain = stroke({{0, 0, 0.5}, {10, 0, 0.5}, {20, 5, 0.5}}, 1, 1);
  const QRectF precise = strokeBounds(fountain);
  const QRectF estimate = strokeBounds(fountain, false);
  EXPECT_FALSE(precise.isEmpty());
  EXPECT_NE(precise, estimate);
  // The estimate may be loose but must not cut into the outline, or ink would lie outside its box.
  EXPECT_TRUE(estimate.contains(precise));
}

TEST(StrokeSampleBoundsCache, OldStrokesAnswerTheirStoredBox) {
  StrokeSampleBoundsCache cache;
  auto old = std::make_shared<DrawPath>(stroke({{100, 100, 1}}));
  old->offsetXOfPage = 1;
  old->offsetYOfPage = 2;
  // The points lie at 100, 100, outside this box: it comes from the offset and the stored size,
  // not from the samples.
  EXPECT_EQ(cache.boundsFor(old), QRectF(1, 2, 3, 4));
}

TEST(StrokeSampleBoundsCache, FollowsTheOffsetAndRenewsWhenThePointsGrow) {
  StrokeSampleBoundsCache cache;
  auto live = std::make_shared<DrawPath>(stroke({{1, 2, 1}, {5, 8, 1}}, 1, 1));
  expectRect(cache.boundsFor(live), 1, 2, 5, 8);
  // Moving the stroke after a first answer shifts the box by 10, from 1..5 to 11..15.
  live->offsetXOfPage = 10;
  expectRect(cache.boundsFor(live), 11, 2, 15, 8);
  // A list still being drawn grows in place.
  const auto growing = StrokePointList::make({{1, 2, 1}, {5, 8, 1}});
  *live = live->copyWith({.points = growing});
  expectRect(cache.boundsFor(live), 11, 2, 15, 8);
  // The list object stays the same, so its identity alone does not tell of the new point, at 20 +
  // 10 = 30.
  growing->append({20, 0, 1});
  expectRect(cache.boundsFor(live), 11, 0, 30, 8);
}

TEST(StrokeSampleBoundsCache, AStrokeGivenOtherPointsOfTheSameCountGetsTheirBox) {
  StrokeSampleBoundsCache cache;
  auto stroke = std::make_shared<DrawPath>(tk::test::makeStroke({.points = {{0, 0}, {2, 1}}, .algorithm = 1}));
  expectRect(cache.boundsFor(stroke), 0, 0, 2, 1);
  // Several rounds, because a new list may be allocated where a freed one lay; address and count
  // would then both match the old points.
  for (int round = 1; round <= 3; ++round) {
    const double far = 100.0 * round;
    *stroke = stroke->copyWith({.points = StrokePointList::make({{far, far, 0.5}, {far + 4, far + 3, 0.5}})});
    expectRect(cache.boundsFor(stroke), far, far, far + 4, far + 3);
  }
}

}  // namespace
