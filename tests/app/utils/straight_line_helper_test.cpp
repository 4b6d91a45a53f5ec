/*
 * Checks the geometry that turns a freehand stroke into a straight line: whether a segment is long
 * enough, whether it snaps to an axis, whether a drawn path is straight enough, and which points
 * the line gets. Thresholds are in screen pixels while points are in canvas units, so lengths are
 * multiplied by the scale before they are compared.
 */
#include "utils/straight_line_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

QPointF atAngle(double lengthPx, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  return {lengthPx * std::cos(radians), lengthPx * std::sin(radians)};
}

TEST(StraightLineHelper, MinimumCandidateLengthGrowsWithTheStroke) {
  EXPECT_DOUBLE_EQ(StraightLineHelper::minimumCandidateLengthPx(1, 1), 12);
  EXPECT_DOUBLE_EQ(StraightLineHelper::minimumCandidateLengthPx(1, 10), 20);
  // A scale of NaN or -3 gives the same 20 as a scale of 1, so a bad scale does not spoil the
  // threshold.
  EXPECT_DOUBLE_EQ(StraightLineHelper::minimumCandidateLengthPx(std::nan(""), 10), 20);
  EXPECT_DOUBLE_EQ(StraightLineHelper::minimumCandidateLengthPx(-3, 10), 20);
  EXPECT_TRUE(StraightLineHelper::isCandidateSegment({12, 0}, {0, 0}, 1, 1));
  // 5.9 units at scale 2 are 11.8 pixels, just short of the minimum of 12.
  EXPECT_FALSE(StraightLineHelper::isCandidateSegment({5.9, 0}, {0, 0}, 2, 1));
  // 4 units at scale 2 are 8 pixels and still count as stable; 4.1 units are 8.2 and do not.
  EXPECT_TRUE(StraightLineHelper::isWithinStableTolerance({4, 0}, {0, 0}, 2));
  EXPECT_FALSE(StraightLineHelper::isWithinStableTolerance({4.1, 0}, {0, 0}, 2));
}

TEST(StraightLineHelper, SnapsWithinAToleranceThatNarrowsWithLength) {
  const struct {
    double lengthPx;
    double degrees;
    bool snaps;
  } rows[] = {{12, 12, true}, {12, 19, false}, {100, 11, false}, {100, 9, false}, {100, 4, true}};
  for (const auto& row : rows) {
    const QPointF end = atAngle(row.lengthPx, row.degrees);
    const auto snap = StraightLineHelper::resolveSnap(end, {0, 0}, 1, 1);
    EXPECT_EQ(snap.axis.has_value(), row.snaps) << row.lengthPx << " at " << row.degrees;
    if (row.snaps) {
      EXPECT_EQ(*snap.axis, StraightLineSnapAxis::horizontal);
      // Snapping drops the point onto the axis and does not turn the segment: 12 pixels at 12
      // degrees end at about (11.74, 0), not at (12, 0).
      EXPECT_EQ(snap.end, QPointF(end.x(), 0));
    } else {
      EXPECT_EQ(snap.end, end);
    }
  }
  const auto vertical = StraightLineHelper::resolveSnap({2, 50}, {0, 0}, 1, 1);
  EXPECT_EQ(vertical.axis, StraightLineSnapAxis::vertical);
  EXPECT_EQ(vertical.end, QPointF(0, 50));
  // Exactly horizontal, yet 5 pixels are below the minimum length, so no axis is chosen.
  EXPECT_FALSE(StraightLineHelper::resolveSnap({5, 0}, {0, 0}, 1, 1).axis);
}

TEST(StraightLineHelper, StraightPathsMayDeviateInProportionToTheirLength) {
  auto bent = [](double lengthPx, double deviationPx) {
    return std::vector<QPointF>{{0, 0}, {lengthPx / 2, deviationPx}, {lengthPx, 0}};
  };
  // The allowance grows more slowly than the length: about 11 pixels at 50, 16 at 200 and 28 at
  // 500.
  const struct {
    double lengthPx;
    double deviationPx;
    bool straight;
  } rows[] = {{200, 16, true}, {200, 17, false}, {500, 28, true}, {500, 29, false}, {50, 11, true}, {50, 12, false}};
  for (const auto& row : rows) {
    const auto points = bent(row.lengthPx, row.deviationPx);
    EXPECT_EQ(StraightLineHelper::assessPathStraightness(points, 1, 1).isStraight, row.straight)
        << row.lengthPx << " " << row.deviationPx;
  }
  // Each point lies on the chord, so deviation alone would pass it. The path is 100 + 60 + 100 =
  // 260 long for a chord of 100.
  const std::vector<QPointF> doubledBack{{0, 0}, {100, 0}, {40, 0}, {100, 0}};
  EXPECT_FALSE(StraightLineHelper::assessPathStraightness(doubledBack, 1, 1).isStraight);
  EXPECT_FALSE(StraightLineHelper::assessPathStraightness(std::vector<QPointF>{{1, 1}}, 1, 1).isStraight);
  const std::vector<QPointF> tooShort{{0, 0}, {11, 0}};
  EXPECT_FALSE(StraightLineHelper::assessPathStraightness(tooShort, 1, 1).isStraight);
}

TEST(StraightLineHelper, JitterBelowTwoPixelsAddsNoLength) {
  // No point is 2 pixels away from the first, though the raw steps would add up to about 4.8.
  const std::vector<QPointF> still{{0, 0}, {1, 0}, {0.5, 1}, {1.5, 0.5}, {0, 0}};
  EXPECT_DOUBLE_EQ(StraightLineHelper::calculateScreenPathLength(still, 1), 0);
  // At scale 2 the steps are 2, 4 and 14 pixels, 20 together.
  const std::vector<QPointF> moving{{0, 0}, {1, 0}, {3, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(StraightLineHelper::calculateScreenPathLength(moving, 2), 20);
  EXPECT_DOUBLE_EQ(StraightLineHelper::calculateScreenPathLength({}, 2), 0);
}

TEST(StraightLineHelper, LinePointsComeEveryEightPixelsWithFullPressure) {
  // 20 units at scale 2 are 40 pixels, or five steps of 8: six points, 4 units apart, both ends
  // included.
  const auto points = StraightLineHelper::buildPoints({20, 0}, {0, 0}, 2);
  ASSERT_EQ(points.size(), 6u);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], (StrokePoint{4.0 * i, 0, 1.0}));
  // A line without length still gets two points, so it has a start and an end.
  const auto still = StraightLineHelper::buildPoints({3, 3}, {3, 3}, 1);
  EXPECT_EQ(still, (std::vector<StrokePoint>{{3, 3, 1}, {3, 3, 1}}));
}

}  // namespace
