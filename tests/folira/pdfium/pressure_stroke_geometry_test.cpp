/*
 * Checks how pen points with pressure become a stroke outline of varying width. Building the
 * geometry merges close points, turns pressure into radii and works out directions, slopes, caps
 * and sharp turns; from those, each segment gets a left and a right curve. The inputs mostly lie
 * along the x axis, so an edge's y value is simply its distance from the line.
 */
#include "folira/pdfium/pressure_stroke_geometry.h"

#include <gtest/gtest.h>

namespace {

using PressureGeometry = PressureStrokeGeometry;

TEST(PressureStrokeGeometry, MergesNearPointsKeepingTheLargerRadiusAndBoundsThePressure) {
  const PressureGeometry geometry = PressureGeometry::_buildPressureStrokeGeometry(
      {{0, 0, 0.0}, {0.005, 0, 2.0}, {10, 0, 0.0}, {20, 0, 0.01}}, 10);
  // The first two points are 0.005 apart and become one, with the radius of the stronger: 10 / 2 *
  // 1 = 5.
  ASSERT_EQ(geometry.points.size(), 3u);
  EXPECT_EQ(geometry.points[0], QPointF(0.005, 0));
  EXPECT_DOUBLE_EQ(geometry.radii[0], 5);     // pressure above 1 counts as 1
  EXPECT_DOUBLE_EQ(geometry.radii[1], 0.1);   // pressure 0 counts as 0.02
  EXPECT_DOUBLE_EQ(geometry.radii[2], 0.1);
  // Width 1 at the least pressure would give 0.5 * 0.02 = 0.01, so the radius has a floor of its
  // own at 0.05.
  EXPECT_DOUBLE_EQ(PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 0}, {1, 0, 0}}, 1).radii[0], 0.05);
  EXPECT_EQ(PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 1}, {0.004, 0.004, 1}}, 4).points.size(), 1u);
}

TEST(PressureStrokeGeometry, CapsTheEndsAndTurnsSharperThan120Degrees) {
  const PressureGeometry zigzag =
      PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 1}, {10, 0, 1}, {0, 1, 1}, {0, 11, 1}}, 2);
  // At (10, 0) the line turns back by about 174 degrees and gets a cap; at (0, 1) it turns by
  // about 84 and does not. The first and last points are capped without being sharp.
  EXPECT_EQ(zigzag.capped, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(zigzag.sharp, (std::vector<bool>{false, true, false, false}));
  // Both segments meeting at the turn end along their own direction.
  const PressureCurveSegment incoming = zigzag._buildPressureCurveSegment(0);
  EXPECT_NEAR(incoming.leftEnd.y(), 1, 1e-9);
  EXPECT_NEAR(incoming.leftControl2.y(), 1, 1e-9);
  const PressureCurveSegment outgoing = zigzag._buildPressureCurveSegment(1);
  const QPointF direction = zigzag.directions[1];
  // The dot product with the normal is zero only if the first control point lies straight ahead of
  // the start, along the segment.
  EXPECT_NEAR(QPointF::dotProduct(outgoing.leftControl1 - outgoing.leftStart,
                                  QPointF(-direction.y(), direction.x())),
              0, 1e-9);
}

TEST(PressureStrokeGeometry, EqualRadiiGiveStraightEdgesParallelToTheLine) {
  const PressureGeometry straight =
      PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 0.5}, {10, 0, 0.5}, {30, 0, 0.5}}, 4);
  // Pressure 0.5 at width 4 gives radius 1 throughout, so the edges run at y = 1 and y = -1.
  EXPECT_EQ(straight.slopes, (std::vector<double>{0, 0, 0}));
  const PressureCurveSegment segment = straight._buildPressureCurveSegment(1);
  for (const QPointF& point : {segment.leftStart, segment.leftControl1, segment.leftControl2, segment.leftEnd})
    EXPECT_DOUBLE_EQ(point.y(), 1);
  for (const QPointF& point :
       {segment.rightStart, segment.rightControl1, segment.rightControl2, segment.rightEnd})
    EXPECT_DOUBLE_EQ(point.y(), -1);
}

TEST(PressureStrokeGeometry, MonotoneSlopesKeepControlRadiiBetweenTheEndRadii) {
  const PressureGeometry growing =
      PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 0.1}, {10, 0, 0.5}, {20, 0, 1.0}}, 10);
  EXPECT_GT(growing.slopes[1], 0);
  const PressureGeometry peak =
      PressureGeometry::_buildPressureStrokeGeometry({{0, 0, 0.1}, {10, 0, 1.0}, {20, 0, 0.1}}, 10);
  // At a peak the slope must be zero, or the curve would swell beyond the largest radius on one
  // side.
  EXPECT_EQ(peak.slopes[1], 0);
  const PressureCurveSegment segment = growing._buildPressureCurveSegment(0);
  // The radii here are 0.5 and 2.5. Control points within that range keep the whole edge within
  // it, as a Bézier curve stays inside the hull of its points.
  EXPECT_GE(segment.leftControl1.y(), growing.radii[0]);
  EXPECT_LE(segment.leftControl2.y(), growing.radii[1]);
}

}  // namespace
