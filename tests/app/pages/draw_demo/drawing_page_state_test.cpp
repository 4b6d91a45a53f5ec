/*
 * Drives the drawing board as a user would, through pointer presses, moves and releases, and reads
 * the result from its public state. What a gesture does depends on the active tool: drawing adds a
 * stroke, the select tool lassos strokes or drags the selection box, and the eraser removes
 * strokes or splits them. Selected strokes are deep copies with the ids of their originals;
 * dragging, scaling and turning change the copies, and the release writes them back. Most expected
 * numbers follow from the box margin, which is half the stroke width plus 3, and from the eraser
 * reach, which is half the stroke width plus the radius of 20.
 */
#include "pages/draw_demo/drawing_page_state.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>

namespace draw_demo {
namespace {

// Presses at the first point, moves through the rest and releases.
void gesture(DrawingPageState& state, std::vector<QPointF> points, double pressure = 0.5) {
  // The list must not be empty. A single point is a press and a release without a move, which with
  // a pen still draws a stroke of one point.
  state._onPointerDown(points.front(), pressure);
  for (size_t i = 1; i < points.size(); ++i) state._onPointerMove(points[i], pressure);
  state._onPointerUp();
}

std::vector<QPointF> horizontalLine(double y, double fromX, double toX, double step = 10) {
  std::vector<QPointF> points;
  // Both ends are included: 0 to 100 in steps of 10 gives eleven points. The erasing tests depend
  // on knowing where these lie.
  for (double x = fromX; x <= toX; x += step) points.emplace_back(x, y);
  return points;
}

// A closed rectangle drawn as a lasso.
std::vector<QPointF> lassoAround(const QRectF& box) {
  // The first corner is repeated at the end, so the gesture has five points, and its press must
  // fall outside any existing selection box to start a lasso.
  return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()};
}

std::vector<QString> idsOf(const DrawingPathList& paths) {
  std::vector<QString> ids;
  for (const auto& path : paths) ids.push_back(path->id);
  return ids;
}

// Turning and scaling go through floating point, so positions are compared within a tolerance.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

void expectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9) {
  expectNear(actual.topLeft(), expected.topLeft(), tolerance);
  expectNear(actual.bottomRight(), expected.bottomRight(), tolerance);
}

TEST(DrawingPageStateTest, AFreshBoardDrawsBlackPenStrokesAndHasNothingToUndo) {
  const DrawingPageState state;
  EXPECT_EQ(state.activeTool, ToolType::pen);
  EXPECT_EQ(state.strokeColor, 0xFF000000);
  EXPECT_EQ(state.strokeWidth, 5);
  EXPECT_EQ(state.strokeOpacity, 255);
  EXPECT_EQ(state.eraserMode, EraserMode::partial);
  EXPECT_FALSE(state.canUndo());
  EXPECT_FALSE(state.canRedo());
  EXPECT_FALSE(state.canDeleteSelected());
}

TEST(DrawingPageStateTest, AStrokeTakesTheSettingsAndEveryMoveWithItsPressure) {
  DrawingPageState state;
  state.strokeColor = 0xFFF44336;
  gesture(state, {{10, 10}, {20, 10}, {30, 10}}, 0.4);
  ASSERT_EQ(state.strokes.size(), 1u);
  const DrawingPath& stroke = *state.strokes[0];
  EXPECT_EQ(stroke.color, 0xFFF44336);
  EXPECT_EQ(stroke.baseStrokeWidth, 5);
  EXPECT_EQ(stroke.opacity, 255);
  ASSERT_EQ(stroke.points.size(), 3u);
  // The raw 0.4 has gone through the pressure curve before being stored.
  EXPECT_NEAR(stroke.points[2].pressure, 0.5323364, 1e-6);
  EXPECT_EQ(stroke.points[2].offset, QPointF(30, 10));
}

TEST(DrawingPageStateTest, ToolsSetTheirPresets) {
  struct Case {
    ToolType tool;
    double width;
    int opacity;
  };
  for (const Case& c : {Case{ToolType::ballpointPen, 3, 255}, Case{ToolType::marker, 15, 125},
                        Case{ToolType::memoryTape, 20, 80}, Case{ToolType::triangle, 5, 255}}) {
    DrawingPageState state;
    state.selectTool(c.tool);
    EXPECT_EQ(state.strokeWidth, c.width) << int(c.tool);
    EXPECT_EQ(state.strokeOpacity, c.opacity) << int(c.tool);
  }
  // The eraser sets its own width but leaves the opacity as it was, so the marker's 125 remains.
  DrawingPageState state;
  state.selectTool(ToolType::marker);
  state.selectTool(ToolType::eraser);
  EXPECT_EQ(state.strokeWidth, 20);
  EXPECT_EQ(state.strokeOpacity, 125);
}

TEST(DrawingPageStateTest, UndoAndRedoMoveTheLastStrokeAndANewStrokeDropsRedo) {
  DrawingPageState state;
  for (double y : {10, 20, 30}) gesture(state, {{0, y}});
  const auto drawn = idsOf(state.strokes);
  EXPECT_TRUE(state.canUndo());
  state._undo();
  state._undo();
  state._redo();
  // After two undos and one redo the second stroke is back and only the third waits, so redo takes
  // the stroke undone last.
  EXPECT_EQ(idsOf(state.strokes), (std::vector<QString>{drawn[0], drawn[1]}));
  EXPECT_EQ(idsOf(state.redoStrokes), (std::vector<QString>{drawn[2]}));
  gesture(state, {{0, 40}});
  EXPECT_FALSE(state.canRedo());
  // There are three strokes by now, the first two and the new one. The two surplus undos do
  // nothing.
  for (int i = 0; i < 5; ++i) state._undo();
  EXPECT_FALSE(state.canUndo());
  EXPECT_EQ(state.redoStrokes.size(), 3u);
}

TEST(DrawingPageStateTest, ClearingEmptiesStrokesRedoAndSelection) {
  DrawingPageState state;
  gesture(state, horizontalLine(50, 0, 100));
  // This dot is drawn and undone only to put something in the redo list before the clear.
  gesture(state, {{0, 200}});
  state._undo();
  state.selectTool(ToolType::select);
  gesture(state, lassoAround({-10, 40, 120, 20}));
  ASSERT_TRUE(state.canDeleteSelected());
  state._clearCanvas();
  EXPECT_FALSE(state.canUndo());
  EXPECT_FALSE(state.canRedo());
  EXPECT_FALSE(state.canDeleteSelected());
}

TEST(DrawingPageStateTest, ALassoSelectsWholeStrokesWithAPointInsideAndBoxesThem) {
  DrawingPageState state;
  gesture(state, {{100, 50}, {150, 65}, {200, 80}});
  gesture(state, horizontalLine(300, 0, 400));
  state.selectTool(ToolType::select);
  // The lasso spans 140 to 160 by 55 to 75 and so holds only the middle point (150, 65). That is
  // enough to select the stroke with all three points.
  gesture(state, lassoAround({140, 55, 20, 20}));
  ASSERT_EQ(state.selectedStrokes.size(), 1u);
  EXPECT_EQ(state.selectedStrokes[0]->id, state.strokes[0]->id);
  EXPECT_NE(state.selectedStrokes[0], state.strokes[0]);
  EXPECT_EQ(state.selectedStrokes[0]->points.size(), 3u);
  ASSERT_TRUE(state.selectionBounds);
  // The stroke width is 5, so the margin is 2.5 + 3 = 5.5: the points from (100, 50) to (200, 80)
  // give (94.5, 44.5) to (205.5, 85.5).
  expectNear(*state.selectionBounds, QRectF(QPointF(94.5, 44.5), QPointF(205.5, 85.5)));
  EXPECT_TRUE(state.lassoPoints.empty());
  EXPECT_FALSE(state.isLassoing);
}

TEST(DrawingPageStateTest, ALassoOfTwoPointsSelectsNothing) {
  DrawingPageState state;
  gesture(state, horizontalLine(50, 0, 100));
  state.selectTool(ToolType::select);
  // The line has a point at (50, 50), right on this path, so it is the number of lasso points that
  // prevents a selection.
  gesture(state, {{50, 40}, {50, 60}});
  EXPECT_TRUE(state.selectedStrokes.empty());
  EXPECT_FALSE(state.selectionBounds);
}

TEST(DrawingPageStateTest, ASmallScribbleSelectsByNearness) {
  // The scribble's centre is (105, 100); its points lie within 20 x 20.
  const std::vector<QPointF> scribble{{100, 95}, {110, 95}, {110, 105}, {100, 105}, {105, 100}};
  struct Case {
    const char* name;
    std::vector<QPointF> stroke;
    bool selected;
  };
  // None of these points lies inside the scribble. (113, 103) is about 8.5 from the centre. (118,
  // 104) is about 13.6 from the centre, which is too far, but about 8.1 from the lasso point (110,
  // 105); that counts for the stroke's last point and not for its first.
  for (const Case& c : {
           Case{"a point near the centre", {{113, 103}, {200, 200}}, true},
           Case{"the last point near a lasso point", {{300, 300}, {118, 104}}, true},
           Case{"only the first point near a lasso point", {{118, 104}, {300, 300}}, false},
       }) {
    DrawingPageState state;
    gesture(state, c.stroke);
    state.selectTool(ToolType::select);
    gesture(state, scribble);
    EXPECT_EQ(state.selectedStrokes.size(), c.selected ? 1u : 0u) << c.name;
  }
}

TEST(DrawingPageStateTest, TappingAnotherToolDropsTheSelectionAndDeleteRemovesTheOriginals) {
  DrawingPageState state;
  gesture(state, horizontalLine(50, 0, 100));
  gesture(state, horizontalLine(150, 0, 100));
  state.selectTool(ToolType::select);
  gesture(state, lassoAround({-10, 40, 120, 20}));
  // The selection holds copies, so the deletion has to find the originals through something other
  // than the pointers. The line at 150 is left.
  state._deleteSelected();
  ASSERT_EQ(state.strokes.size(), 1u);
  EXPECT_EQ(state.strokes[0]->points[0].offset.y(), 150);
  EXPECT_FALSE(state.canDeleteSelected());

  gesture(state, lassoAround({-10, 140, 120, 20}));
  ASSERT_TRUE(state.canDeleteSelected());
  state.selectTool(ToolType::pen);
  EXPECT_FALSE(state.canDeleteSelected());
}

// A stroke whose selection box is 100 x 50 (width 0, so the margin is 3).
DrawingPageState boxedSelection() {
  DrawingPageState state;
  // Zero width leaves only the fixed margin of 3, so points at (103, 103) and (197, 147) give a
  // box from (100, 100) to (200, 150) with its centre at (150, 125). The tests below count on
  // these numbers.
  state.strokeWidth = 0;
  gesture(state, {{103, 103}, {197, 147}});
  state.selectTool(ToolType::select);
  gesture(state, lassoAround({90, 90, 120, 70}));
  return state;
}

TEST(DrawingPageStateTest, DraggingInsideTheBoxMovesTheCopiesAndWritesThemBackOnRelease) {
  DrawingPageState state = boxedSelection();
  expectNear(*state.selectionBounds, QRectF(100, 100, 100, 50));
  const QString id = state.strokes[0]->id;
  state._onPointerDown({150, 125}, 1);
  state._onPointerMove({160, 130}, 1);
  // During the drag only the copies move; the board's stroke stays put until the release.
  EXPECT_EQ(state.strokes[0]->points[0].offset, QPointF(103, 103));
  state._onPointerMove({170, 145}, 1);
  state._onPointerUp();
  // The shift is measured from the press: (170, 145) - (150, 125) = (20, 20), not the sum of the
  // positions passed on the way.
  EXPECT_EQ(state.strokes[0]->points[0].offset, QPointF(123, 123));
  EXPECT_EQ(state.strokes[0]->id, id);
  EXPECT_NE(state.strokes[0], state.selectedStrokes[0]);
  expectNear(*state.selectionBounds, QRectF(120, 120, 100, 50));
}

TEST(DrawingPageStateTest, ACornerScalesUniformlyAboutTheCentreInAnyNumberOfSteps) {
  // The bottom-right corner at (200, 150) moves straight away from the centre
  // (150, 125) until it is twice as far.
  for (int steps : {1, 4}) {
    DrawingPageState state = boxedSelection();
    // Set on the copy after the box was made, so the box does not take this width into account. It
    // doubles to 4 along with the points.
    state.selectedStrokes[0]->baseStrokeWidth = 2;
    state._onPointerDown({200, 150}, 1);
    // Four steps put the corner at 1.25, 1.5, 1.75 and 2 times its first distance. The result has
    // to equal that of one step, so the scaling must not build up from event to event beyond the
    // real distance.
    for (int step = 1; step <= steps; ++step) state._onPointerMove(QPointF(200, 150) + QPointF(50, 25) * step / steps, 1);
    state._onPointerUp();
    // The box is scaled as it stands and not measured again: the scaled point (56, 81) with a
    // margin of 4 / 2 + 3 = 5 would give a left edge of 51, not 50.
    expectNear(*state.selectionBounds, QRectF(50, 75, 200, 100), 1e-9);
    EXPECT_NEAR(state.strokes[0]->baseStrokeWidth, 4, 1e-9) << steps;
    // (103, 103) lies (-47, -22) from the centre; doubled, that is (-94, -44), which gives (56,
    // 81).
    expectNear(state.strokes[0]->points[0].offset, QPointF(56, 81));
  }
}

TEST(DrawingPageStateTest, ScalingIsLimitedPerEventAndBySize) {
  struct Case {
    const char* name;
    QPointF corner;
    QPointF to;
    QSizeF expected;
  };
  // In the first case the corner ends 31 times as far from the centre, and the factor is cut to
  // 20. In the second it would shrink to 0.02, but the height of 50 may go no lower than 15, so
  // the factor is 0.3 and the width becomes 30.
  for (const Case& c : {
           Case{"at most twenty times per event", {200, 150}, {200 + 50 * 30, 150 + 25 * 30}, {2000, 1000}},
           Case{"shrinking stops at 15 on the smaller side", {200, 150}, {151, 125.5}, {30, 15}},
       }) {
    DrawingPageState state = boxedSelection();
    state._onPointerDown(c.corner, 1);
    state._onPointerMove(c.to, 1);
    state._onPointerUp();
    EXPECT_NEAR(state.selectionBounds->width(), c.expected.width(), 1e-6) << c.name;
    EXPECT_NEAR(state.selectionBounds->height(), c.expected.height(), 1e-6) << c.name;
  }
}

TEST(DrawingPageStateTest, ABoxSmallerThanTheFloorShrinksFurther) {
  DrawingPageState state;
  state.strokeWidth = 0;
  gesture(state, {{103, 103}, {107, 105}});  // a 10 x 8 box
  state.selectTool(ToolType::select);
  gesture(state, lassoAround({90, 90, 30, 30}));
  expectNear(*state.selectionBounds, QRectF(100, 100, 10, 8));
  state._onPointerDown({110, 108}, 1);
  // Halves the distance from the centre (105, 104), from (5, 4) to (2.5, 2). The box of 10 x 8 is
  // already below the floor of 15, which must then neither stop the shrinking nor enlarge the box.
  state._onPointerMove({107.5, 106}, 1);
  state._onPointerUp();
  EXPECT_NEAR(state.selectionBounds->width(), 5, 1e-9);
}

TEST(DrawingPageStateTest, AQuarterTurnTurnsTheStrokesAndLeavesTheBoxTurnedForTheNextDrag) {
  DrawingPageState state = boxedSelection();
  const QPointF centre(150, 125);
  // The rotate handle sits 20 above the middle of the top edge.
  state._onPointerDown({150, 80}, 1);
  ASSERT_TRUE(state.isTransforming);
  // The handle starts straight above the centre and ends straight to its right, which is a quarter
  // turn in the positive direction.
  state._onPointerMove(centre + QPointF(45, 0), 1);
  EXPECT_NEAR(state.pendingRotation, M_PI / 2, 1e-9);
  state._onPointerUp();
  // The release adds the pending angle to the kept one and clears it, so a later drag does not
  // apply it twice.
  EXPECT_NEAR(state.selectionRotation, M_PI / 2, 1e-9);
  EXPECT_EQ(state.pendingRotation, 0);
  expectNear(state.strokes[0]->points[0].offset, DrawingPageState::_rotatePoint({103, 103}, centre, M_PI / 2));
  // The box itself keeps its unturned coordinates; its turn is held only in selectionRotation.
  expectNear(*state.selectionBounds, QRectF(100, 100, 100, 50));

  // (150, 170) lies inside the turned box only: 45 below the centre.
  state._onPointerDown({150, 170}, 1);
  // In the box's own frame the point is 45 along the width, within the half width of 50. Without
  // the turn it would lie below the bottom edge at 150.
  EXPECT_TRUE(state.isDragging);
  state._onPointerMove({160, 170}, 1);
  state._onPointerUp();
  expectNear(state.strokes[0]->points[0].offset,
             DrawingPageState::_rotatePoint({103, 103}, centre, M_PI / 2) + QPointF(10, 0));
}

TEST(DrawingPageStateTest, HandlesAreHitInTheBoxsOwnFrame) {
  DrawingPageState state = boxedSelection();
  struct Case {
    QPointF point;
    std::optional<ResizeHandle> handle;
  };
  // A handle is hit within a square reaching 6 to each side, not a circle: (95, 95) is about 7.1
  // from its corner and still counts. The far edge is excluded and the near one included, so (106,
  // 100) misses the top left corner while (194, 144) hits the bottom right one.
  for (const Case& c : {Case{{95, 95}, ResizeHandle::topLeft}, Case{{205.9, 100}, ResizeHandle::topRight},
                        Case{{106, 100}, std::nullopt}, Case{{100, 155.9}, ResizeHandle::bottomLeft},
                        Case{{194, 144}, ResizeHandle::bottomRight}, Case{{150, 80}, ResizeHandle::rotate},
                        Case{{150, 125}, std::nullopt}}) {
    EXPECT_EQ(state._getHandleAtPoint(c.point), c.handle) << c.point.x() << "," << c.point.y();
  }
  // After half a turn the top left corner lies at (200, 150), and the rotate handle, 45 above the
  // centre before, is 45 below it at (150, 170).
  state.selectionRotation = M_PI;
  EXPECT_EQ(state._getHandleAtPoint({200, 150}), ResizeHandle::topLeft);
  EXPECT_EQ(state._getHandleAtPoint({150, 170}), ResizeHandle::rotate);
}

TEST(DrawingPageStateTest, TheWholeEraserTakesPointsAtItsReachThePartialOneOnlyNearer) {
  for (EraserMode mode : {EraserMode::whole, EraserMode::partial}) {
    DrawingPageState state;
    // The first point lies 2.5 + 20 from the eraser; the stroke's box reaches
    // under the eraser.
    gesture(state, {{100, 100}, {110, 200}});
    const QString id = state.strokes[0]->id;
    state.selectTool(ToolType::eraser);
    state.eraserMode = mode;
    // At a distance of exactly 22.5 the whole eraser takes the stroke, while the partial one needs
    // less than that.
    gesture(state, {{122.5, 100}});
    const bool whole = mode == EraserMode::whole;
    ASSERT_EQ(state.strokes.size(), whole ? 0u : 1u);
    if (whole) continue;
    EXPECT_EQ(state.strokes[0]->points.size(), 2u);
    // The partial eraser reaches the stroke's box and so rebuilds the stroke under a new id,
    // although both points survive.
    EXPECT_NE(state.strokes[0]->id, id);
    EXPECT_FALSE(state.eraserPosition);
  }
}

TEST(DrawingPageStateTest, PartialErasingSplitsAStrokeIntoNewStrokesInPlace) {
  DrawingPageState state;
  gesture(state, horizontalLine(0, 0, 100));
  const QString below = state.strokes[0]->id;
  gesture(state, horizontalLine(100, 0, 200));
  const QString split = state.strokes[1]->id;
  gesture(state, horizontalLine(300, 0, 100));
  const QString above = state.strokes[2]->id;
  state.selectTool(ToolType::eraser);
  state._onPointerDown({100, 100}, 1);
  EXPECT_EQ(state.eraserPosition, QPointF(100, 100));
  EXPECT_EQ(state.eraserRadius, 20);
  state._onPointerUp();
  ASSERT_EQ(state.strokes.size(), 4u);
  EXPECT_EQ(state.strokes[0]->id, below);
  EXPECT_EQ(state.strokes[3]->id, above);
  // The pieces take the place of the split stroke, between the one below and the one above, and
  // neither keeps its id.
  for (int piece : {1, 2}) EXPECT_NE(state.strokes[piece]->id, split);
  // Points closer than 2.5 + 20 go: 80 to 120.
  EXPECT_EQ(state.strokes[1]->points.back().offset.x(), 70);
  EXPECT_EQ(state.strokes[2]->points.front().offset.x(), 130);

}

TEST(DrawingPageStateTest, AfterAPartialEraseOfTheLastStrokeUndoTakesOffItsLastPiece) {
  DrawingPageState state;
  gesture(state, horizontalLine(100, 0, 200));
  state.selectTool(ToolType::eraser);
  gesture(state, {{100, 100}});
  // The pieces run from 0 to 70 and from 130 to 200. The erase is not itself an undo step: undo
  // takes the last stroke in the list, which is the right-hand piece, and the one starting at 0
  // stays.
  ASSERT_EQ(state.strokes.size(), 2u);
  state._undo();
  ASSERT_EQ(state.strokes.size(), 1u);
  EXPECT_EQ(state.strokes[0]->points.front().offset.x(), 0);
}

TEST(DrawingPageStateTest, ARotationTurnsAPointAboutTheCentre) {
  // A positive angle turns the x axis towards the y axis, which looks clockwise on a screen where
  // y grows downwards.
  expectNear(DrawingPageState::_rotatePoint({2, 1}, {1, 1}, M_PI / 2), QPointF(1, 2));
  expectNear(DrawingPageState::_rotatePoint({2, 1}, {1, 1}, M_PI), QPointF(0, 1));
}

}  // namespace
}  // namespace draw_demo
