/*
 * Checks what a lasso selects and how the frame around a selection responds to the pointer. The
 * hit test takes the lasso's points as a closed loop under the non-zero winding rule, and strokes,
 * turned boxes and tapes are each met by their own test on top of it. The frame tests cover handle
 * hits, containment and resize anchors for straight and turned frames.
 */
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/lasso_frame.h"
#include "pages/study/state_machine/lasso_hit_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The points are relative to the origin, which is stored as the stroke's offset on the page.
// meetsStroke takes the offset as a separate argument, so callers pass the same origin twice.
std::shared_ptr<DrawPath> strokeAt(QPointF origin, std::vector<StrokePoint> points) {
  return std::make_shared<DrawPath>(DrawPath::Init{.id = "s", .studySetId = "set", .filePathName = "doc",
                                                   .layerId = "", .pageNumber = 1, .brushType = EBrushType::pen,
                                                   .pathType = EPathType::path, .color = 0xFF000000,
                                                   .baseStrokeWidth = 0.5, .opacity = 255,
                                                   .points = StrokePointList::make(std::move(points)),
                                                   .positionType = EPositionType::pdfPage,
                                                   .offsetXOfPage = origin.x(), .offsetYOfPage = origin.y(),
                                                   .width = 0, .height = 0});
}

// A square lasso from (0, 0) to (100, 100).
LassoHitTest square() { return LassoHitTest({{0, 0}, {100, 0}, {100, 100}, {0, 100}}); }

// The two loops of the eight wind in opposite directions, +1 and -1, and both count as inside
// because neither is zero. The square drawn twice has winding 2, which an even-odd rule would call
// outside. Two points enclose nothing, so that lasso is empty.
TEST(LassoHitTestTest, AFigureEightHoldsBothLoopsAndALoopTwiceRoundCounts) {
  const LassoHitTest eight({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
  EXPECT_TRUE(eight.contains({10, 50}));
  EXPECT_TRUE(eight.contains({90, 50}));
  EXPECT_FALSE(eight.contains({50, 10}));
  const LassoHitTest twice({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_TRUE(twice.contains({50, 50}));
  EXPECT_TRUE(LassoHitTest({{0, 0}, {10, 10}}).isEmpty());
}

TEST(LassoHitTestTest, AStrokeMeetsTheLassoOnlyThroughItsPoints) {
  const LassoHitTest lasso = square();
  // The points land at (90, 90) and (140, 140); one of them inside is enough.
  EXPECT_TRUE(lasso.meetsStroke(*strokeAt({90, 90}, {{0, 0, 1}, {50, 50, 1}}), {90, 90}));
  // Crosses the lasso with a segment while both points lie outside.
  EXPECT_FALSE(lasso.meetsStroke(*strokeAt({-10, 50}, {{0, 0, 1}, {120, 0, 1}}), {-10, 50}));
}

TEST(LassoHitTestTest, StrokesOnTheEdgePartlyInsideOrOfOnePointMeetTheLassoByTheWindingRule) {
  const std::vector<QPointF> squareLoop{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<QPointF> figureEight{{0, 0}, {100, 100}, {100, 0}, {0, 100}};
  struct Case {
    const char* name;
    std::vector<QPointF> lasso;
    std::vector<StrokePoint> stroke;
    bool met;
  };
  // Edges are half open: a point on the left or top edge is inside, one on the right or bottom
  // edge is not, so squares side by side would not both claim it. The stroke between the loops
  // shows again that only points count, since its segment runs through the crossing at (50, 50).
  const Case cases[] = {
      {"on the left edge", squareLoop, {{0, 50, 1}}, true},
      {"on the top edge", squareLoop, {{50, 0, 1}}, true},
      {"on the right edge", squareLoop, {{100, 50, 1}}, false},
      {"on the bottom edge", squareLoop, {{50, 100, 1}}, false},
      {"on the top-left corner", squareLoop, {{0, 0, 1}}, true},
      {"partly inside", squareLoop, {{-40, 50, 1}, {-10, 50, 1}, {20, 50, 1}, {60, 150, 1}}, true},
      {"one point inside", squareLoop, {{50, 50, 1}}, true},
      {"one point outside", squareLoop, {{150, 50, 1}}, false},
      {"straight along a row inside", squareLoop, {{20, 50, 1}, {80, 50, 1}}, true},
      {"of no points", squareLoop, {}, false},
      {"in a loop of a self-crossing lasso", figureEight, {{90, 50, 1}}, true},
      {"between the loops of a self-crossing lasso", figureEight, {{50, 10, 1}, {50, 90, 1}}, false},
      {"at the crossing of a self-crossing lasso", figureEight, {{50, 50, 1}}, true},
      {"inside a lasso of two points", {{0, 0}, {100, 100}}, {{50, 50, 1}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LassoHitTest(c.lasso).meetsStroke(*strokeAt({0, 0}, c.stroke), {0, 0}), c.met) << c.name;
}

// A hand-drawn loop that crosses itself, with stretches running straight
// along a row: every point of a fine grid over it, vertices included, is
// inside exactly when the polygon's own winding test says so.
TEST(LassoHitTestTest, TheInsideOfAManyPointLassoIsThePolygonsNonZeroWinding) {
  std::vector<QPointF> loop;
  for (int i = 0; i < 360; ++i) {
    // t runs through two full turns, so the curve crosses itself before it comes back to its
    // start.
    const double t = i * 4 * M_PI / 360;
    loop.push_back({200 + 150 * std::cos(t) + 30 * std::sin(5 * t), 200 + 120 * std::sin(1.5 * t)});
  }
  // Adds a strip half a unit high with horizontal edges. Its lower edge at 40.5 is a row of the
  // grid, 54 · 0.75, so points exactly on an edge are probed too.
  loop.insert(loop.end(), {{40, 40}, {300, 40}, {300, 40.5}, {40, 40.5}});
  const LassoHitTest lasso(loop);
  const QPolygonF polygon(QList<QPointF>(loop.begin(), loop.end()));
  std::vector<QPointF> probes(loop.begin(), loop.end());
  for (double y = 0; y <= 400; y += 0.75)
    for (double x = 0; x <= 400; x += 2) probes.push_back({x, y});
  int mismatches = 0;
  // Adds 1 for each disagreement, so a failure reports one total instead of a message per probe.
  for (const QPointF& probe : probes) mismatches += lasso.contains(probe) != polygon.containsPoint(probe, Qt::WindingFill);
  EXPECT_EQ(mismatches, 0);
}

// There are two ways to meet: a corner of the turned box lies in the lasso, or a sample of the
// lasso lies in the box as it was before turning. The samples are not turned back, so the small
// lasso near (4, 4) meets the 100-wide box although the turned box leaves that corner. It misses
// the last box, which starts at 10.
TEST(LassoHitTestTest, ATurnedBoxIsMetByACornerOrByASampleOfTheLassoInItsUnturnedBox) {
  struct Case {
    std::vector<QPointF> lasso;
    QRectF box;
    double angle;
    bool met;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, QRectF(90, 90, 40, 20), 0, true},
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, QRectF(200, 200, 40, 20), 0, false},
      // A small lasso inside a large box turned by 45°: the corners all lie
      // outside, the lasso's samples inside the unturned box.
      {{{45, 45}, {55, 45}, {55, 55}, {45, 55}}, QRectF(0, 0, 100, 100), M_PI / 4, true},
      // The same lasso in a corner of the unturned box that the turned box leaves.
      {{{2, 2}, {6, 2}, {6, 6}, {2, 6}}, QRectF(0, 0, 100, 100), M_PI / 4, true},
      {{{2, 2}, {6, 2}, {6, 6}, {2, 6}}, QRectF(10, 10, 80, 80), M_PI / 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LassoHitTest(c.lasso).meetsRect(c.box, c.angle), c.met) << c.box.x() << " " << c.angle;
}

TEST(LassoHitTestTest, TapesAreMetByCornersOrSamplesAndTheirEndsMeetingMakeASquare) {
  const LassoHitTest lasso = square();
  // The corners lie half the width to each side of the centre line, here at y = 45 and 55. The two
  // at x = 90 are inside the lasso.
  EXPECT_TRUE(lasso.meetsTape(LassoHitTest::tapeCorners({90, 50}, {200, 50}, 10)));
  EXPECT_FALSE(lasso.meetsTape(LassoHitTest::tapeCorners({150, 50}, {200, 50}, 10)));
  // A tape across the whole lasso with no corner in it.
  EXPECT_TRUE(lasso.meetsTape(LassoHitTest::tapeCorners({-50, 50}, {150, 50}, 4)));
  // With both ends in one place the tape has no direction, and the corners form an upright square:
  // half of 4 around (10, 10) gives 8 to 12. Entries 0 and 2 are diagonally opposite.
  const auto dot = LassoHitTest::tapeCorners({10, 10}, {10, 10}, 4);
  EXPECT_EQ(dot[0], QPointF(8, 8));
  EXPECT_EQ(dot[2], QPointF(12, 12));
}

TEST(LassoFrameTest, CornerHandlesStay16PixelsWideAtAnyZoom) {
  // Given as centre, width, height and angle, so the left edge is 100 - 50 = 50 and the top edge
  // is 100 - 30 = 70.
  const LassoFrame frame{QPointF(100, 100), 100, 60, 0};
  // At zoom 2 the corner square is 8 units wide around (50, 70).
  EXPECT_EQ(frame.handleAt({50 - 3.5, 70}, 2), ResizeHandle::topLeft);
  EXPECT_EQ(frame.handleAt({50 - 4.5, 70}, 2), std::nullopt);
  EXPECT_EQ(frame.handleAt({150, 130}, 1), ResizeHandle::bottomRight);
  // The rotate handle's centre is 28 above the top edge at zoom 1.
  EXPECT_EQ(frame.handleAt({100, 70 - 28}, 1), ResizeHandle::rotate);
  EXPECT_TRUE(frame.contains({100, 100}));
  EXPECT_FALSE(frame.contains({150, 100})) << "right edge exclusive";
  // After a quarter turn the long side stands upright: the frame reaches 50 up and down but only
  // 10 to each side, so (0, 45) is in and (45, 0) is out.
  const LassoFrame turned{QPointF(0, 0), 100, 20, M_PI / 2};
  EXPECT_TRUE(turned.contains({0, 45}));
  EXPECT_FALSE(turned.contains({45, 0}));
}

TEST(LassoFrameTest, ResizeAnchorsOnTheOppositeCornerTurnedWithTheFrame) {
  const LassoFrame frame{QPointF(0, 0), 100, 50, 0};
  EXPECT_EQ(frame.oppositeAnchor(ResizeHandle::topLeft), QPointF(50, 25));
  // Half a turn about the centre negates both coordinates of (50, 25). The comparison needs a
  // tolerance because the sine of M_PI is not exactly zero.
  const LassoFrame turned{QPointF(0, 0), 100, 50, M_PI};
  const QPointF anchor = turned.oppositeAnchor(ResizeHandle::topLeft);
  EXPECT_NEAR(anchor.x(), -50, 1e-9);
  EXPECT_NEAR(anchor.y(), -25, 1e-9);
}

}  // namespace
