/*
 * Checks stroke smoothing in three ways: fixed numbers for short strokes, which stroke versions
 * are smoothed at all, and agreement between frame-by-frame and whole-list smoothing. The last
 * check uses StrokeSmoothing::smooth as its reference, so it relies on the fixed numbers holding.
 */
#include "utils/live_stroke_smoothing.h"
#include "utils/stroke_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectPoints(const std::vector<StrokePoint>& actual, const std::vector<StrokePoint>& expected) {
  // The assertion leaves only this helper, but it does so before expected is indexed past its end.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << i;
    EXPECT_NEAR(actual[i].pressure, expected[i].pressure, 1e-9) << i;
  }
}

TEST(StrokeSmoothingTest, ThreePointsBecomeFiveOnTheCurveThroughTheirAverages) {
  // The middle result is the 1-2-1 average: x (0 + 2*10 + 20)/4 = 10, y 10/4 = 2.5, pressure (1 +
  // 1 + 1)/4 = 0.75. The end points stay. The points between lie halfway along a cubic through
  // these, as in (9*0 + 9*10 - 0 - 20)/16 = 4.375.
  expectPoints(StrokeSmoothing::smooth({{0, 0, 1}, {10, 0, 0.5}, {20, 10, 1}}),
               {{0, 0, 1}, {4.375, 0.78125, 0.859375}, {10, 2.5, 0.75}, {15.625, 6.40625, 0.859375}, {20, 10, 1}});
  expectPoints(StrokeSmoothing::smooth({{0, 0, 1}, {5, 5, 1}}), {{0, 0, 1}, {5, 5, 1}});
}

TEST(StrokeSmoothingTest, OnlyEarlyStrokesArePaintedSmoothedAndTheSmoothedListIsShared) {
  const auto strokeOf = [](qint64 version) {
    return DrawPath(DrawPath::Init{.id = "s", .points = StrokePointList::make({{0, 0, 1}, {10, 0, 1}, {20, 10, 1}}),
                                   .strokeAlgorithmVersion = version,
                                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1000)});
  };
  const DrawPath fountain = strokeOf(2);
  EXPECT_EQ(StrokeSmoothing::smoothPathPoints(fountain), fountain.pointList());
  const DrawPath early = strokeOf(0);
  const DrawPath::Points smoothed = StrokeSmoothing::smoothPathPoints(early);
  EXPECT_EQ(smoothed->size(), 5u);
  // Asking twice must give the same list, not merely an equal one.
  EXPECT_EQ(StrokeSmoothing::smoothPathPoints(early), smoothed);
}

TEST(StrokeSmoothingTest, ALiveStrokeSmoothedFrameByFrameEqualsItsWholeSmoothing) {
  const auto live = StrokePointList::make();
  LiveStrokeSmoothing smoothing;
  for (int i = 0; i < 60; ++i) {
    live->append({i * 3.0, 10 * std::sin(i / 4.0), 0.5 + 0.4 * std::cos(i / 7.0)});
    // The replacement happens before update runs, so the smoother sees one more point each frame
    // but never the value that was replaced.
    if (i % 9 == 4) {
      // A repeated position changes the last point in place.
      const StrokePoint last = live->back();
      live->removeLast();
      live->append({last.x, last.y, (last.pressure + 1) / 2});
    }
    expectPoints(smoothing.update(live), StrokeSmoothing::smooth(live->points()));
  }
  // The same smoother now gets a different, shorter list, so nothing kept from the 60 points may
  // show in its result.
  const auto other = StrokePointList::make({{0, 0, 1}, {1, 1, 1}, {2, 0, 1}});
  expectPoints(smoothing.update(other), StrokeSmoothing::smooth(other->points()));
}

}  // namespace
