/*
 * Checks the ruler's pose and its geometry in three frames: global, viewport and the ruler's own,
 * where the centre is the origin and x runs along the ruler. Tests choose points in the ruler's
 * frame and turn them into global ones, so the expected numbers stay the same at any angle.
 * Changes are announced through a revision number, which stays put when nothing really changed.
 */
#include "controllers/ruler_controller_impl.h"

#include <gtest/gtest.h>

#include <QLineF>

namespace {

class RulerControllerImplTest : public ::testing::Test {
 protected:
  // An origin other than zero makes a mix-up of global and viewport positions show. The toggle
  // makes the ruler visible, so each test starts with it level in the middle.
  RulerControllerImplTest() {
    ruler.setViewportOrigin({100, 50});
    ruler.toggle(view, 1);
  }
  // A global point at a local position of the ruler.
  QPointF at(QPointF local) const { return ruler.toGlobal(local); }

  const QSizeF view{1000, 800};
  RulerControllerImpl ruler;
};

TEST_F(RulerControllerImplTest, ShowingLaysItLevelInTheMiddleTwiceAsLongAsTheLargerSide) {
  EXPECT_TRUE(ruler.isVisible());
  EXPECT_EQ(ruler.center(), QPointF(500, 400));
  EXPECT_EQ(ruler.length(), 2000);
  ruler.setAngle(30);
  ruler.toggle(view, 2);
  EXPECT_FALSE(ruler.isVisible());
  EXPECT_EQ(ruler.angle(), 30) << "hiding keeps the pose";
  // Showing it again starts from a fresh pose: the 30 degrees are gone and the zoom is the one
  // passed now.
  ruler.toggle({400, 300}, 2);
  EXPECT_EQ(ruler.angle(), 0);
  EXPECT_EQ(ruler.zoom(), 2);
}

TEST_F(RulerControllerImplTest, AnglesAreNormalisedAndRoundedAndARepeatTellsNoOne) {
  // The angle is first brought into half a turn and then rounded, so 180 can come out: 359.8
  // becomes 179.8 and then 180, while -10 becomes 170.
  const std::pair<double, double> cases[] = {{179.6, 180}, {359.8, 180}, {-10, 170}, {0.4, 0}, {44.5, 45}};
  for (const auto& [given, expected] : cases) {
    ruler.setAngle(given);
    EXPECT_EQ(ruler.angle(), expected) << given;
  }
  const qint64 revision = ruler.rulerRevision.value();
  ruler.setAngle(45.2);
  EXPECT_EQ(ruler.rulerRevision.value(), revision);
}

TEST_F(RulerControllerImplTest, RegionsAndSnapBandsFollowTheRulersOwnFrame) {
  ruler.setAngle(30);
  struct Case {
    QPointF local;
    RulerRegion region;
    std::optional<RulerRegion> near;
  };
  // The length of 2000 puts the ends at x = ±1000; beyond them a point is outside whatever its y.
  // Near the edges at about ±50, a point 60 or 70 from the middle line snaps, one at 80 doesn't,
  // and one on the ruler itself doesn't either.
  const Case cases[] = {
      {{0, -60}, RulerRegion::above, RulerRegion::above},
      {{0, -80}, RulerRegion::above, std::nullopt},
      {{0, -40}, RulerRegion::ruler, std::nullopt},
      {{200, 70}, RulerRegion::below, RulerRegion::below},
      {{1001, 0}, RulerRegion::outside, std::nullopt},
      {{-1001, -60}, RulerRegion::outside, std::nullopt},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(ruler.regionOf(at(testCase.local)), testCase.region) << testCase.local.x() << "," << testCase.local.y();
    EXPECT_EQ(ruler.boundaryNear(at(testCase.local)), testCase.near) << testCase.local.x() << "," << testCase.local.y();
  }
}

TEST_F(RulerControllerImplTest, ProjectionLandsHalfAStrokeOutsideTheEdgeWithinTheEnds) {
  ruler.setAngle(60);
  // x is held at the end, 1500 to 1000, and y becomes 49.5 + 2 = 51.5. A negative stroke
  // allowance, as in the last check, adds nothing and leaves 49.5.
  const QPointF projected = ruler.projectToBoundary(at({1500, 90}), RulerRegion::below, 2);
  const QPointF local = ruler.toLocal(ruler.toViewport(projected));
  EXPECT_NEAR(local.x(), 1000, 1e-9);
  EXPECT_NEAR(local.y(), 51.5, 1e-9);
  EXPECT_NEAR(ruler.toLocal(ruler.toViewport(ruler.projectToBoundary(at({0, -70}), RulerRegion::above, -3))).y(),
              -49.5, 1e-9);
}

// With an allowance of 2 the line to reach is at 51.5, so -60 is still free and -51 locks. Once
// locked, the side holds even 300 away. A stroke that began outside doesn't lock.
TEST_F(RulerControllerImplTest, AStrokeLocksToItsSideOnceItReachesTheEdge) {
  EXPECT_FALSE(ruler.resolveStrokeLockedBoundary(RulerRegion::above, std::nullopt, at({0, -60}), 2));
  EXPECT_EQ(ruler.resolveStrokeLockedBoundary(RulerRegion::above, std::nullopt, at({0, -51}), 2), RulerRegion::above);
  EXPECT_EQ(ruler.resolveStrokeLockedBoundary(RulerRegion::below, RulerRegion::below, at({0, 300}), 2),
            RulerRegion::below);
  EXPECT_FALSE(ruler.resolveStrokeLockedBoundary(RulerRegion::outside, std::nullopt, at({0, 0}), 2));
}

TEST_F(RulerControllerImplTest, TheCentreStaysFortyTwoPixelsInsideTheView) {
  // The centre may lie from 42 to 958 across and from 42 to 758 down in this 1000 by 800 view.
  ruler.moveBy({-5000, 5000}, view);
  EXPECT_EQ(ruler.center(), QPointF(42, 758));
  ruler.setPose({10, 10}, {60, 50}, 0);
  EXPECT_EQ(ruler.center(), QPointF(42, 42)) << "a view under 84 pixels keeps it at 42";
}

TEST_F(RulerControllerImplTest, OnlyZoomChangesOfATenThousandthAreTold) {
  const qint64 revision = ruler.rulerRevision.value();
  // A change of 0.00005 is too small to tell, while 0.9998 differs by about 0.0002 and raises the
  // revision once.
  ruler.updateZoom(1.00005);
  EXPECT_EQ(ruler.rulerRevision.value(), revision);
  ruler.updateZoom(0.9998);
  EXPECT_EQ(ruler.rulerRevision.value(), revision + 1);
}

}  // namespace
