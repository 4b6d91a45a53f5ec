/*
 * Plays pointer presses, moves and releases into a draft board and checks the strokes, selection,
 * tool and viewport it then holds. The fixture's board takes its fallback pen and eraser values,
 * while the pressure test registers a DrawController and builds boards of its own. A gesture is a
 * press, any number of moves and a release, and what it does depends on the tool set before the
 * press. Stroke points are stored relative to the stroke's offset, so moving a stroke changes its
 * offset and not its points.
 */
#include "controllers/review_draft_controller.h"

#include "controllers/draw_controller.h"
#include "support/temporary_data_directory.h"
#include "toolkit/di/container.h"

#include <gtest/gtest.h>

#include <QLineF>
#include <QTest>

namespace {

// A board without the application's drawing settings: pen 5 mm wide,
// eraser radius 5, partial erasing.
class ReviewDraftControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { board.onInit(); }

  // Gives steps + 1 pointer positions, the press included. Each position is worked out from the
  // start rather than from the one before, so rounding doesn't add up and the last move lands on
  // the end point.
  void drawLine(QPointF from, QPointF to, int steps = 10) {
    board.handlePointerDown(from);
    for (int i = 1; i <= steps; ++i) board.handlePointerMove(from + (to - from) * (double(i) / steps));
    board.handlePointerUp();
  }
  // Needs at least one point, since the press uses the first. The lasso stays the current tool
  // afterwards, which lets a test go on to drag the selection with plain pointer calls.
  void lasso(const std::vector<QPointF>& points) {
    board.setCurrentTool(ReviewDraftTool::lasso);
    board.handlePointerDown(points.front());
    for (size_t i = 1; i < points.size(); ++i) board.handlePointerMove(points[i]);
    board.handlePointerUp();
  }

  ReviewDraftController board;
};

// The ballpoint keeps the raw input: one press and four moves give five points. The line runs
// upwards from y 20 to y 10, so the offset is the box's top left corner (10, 10) and not the point
// where the press began.
TEST_F(ReviewDraftControllerTest, AStrokeKeepsAPointPerMoveWithItsBoxAsOffset) {
  board.setCurrentTool(ReviewDraftTool::ballPointPen);
  drawLine({10, 20}, {30, 10}, 4);
  ASSERT_EQ(board.strokes.value().size(), 1u);
  const ReviewDraftStroke& stroke = board.strokes.value().front();
  EXPECT_EQ(stroke.points.size(), 5u);
  EXPECT_EQ(stroke.offset, QPointF(10, 10));
  EXPECT_EQ(stroke.bounds, QRectF(10, 10, 20, 10));
  EXPECT_EQ(stroke.version, 5);
  EXPECT_FALSE(stroke.isLivePreview);
  EXPECT_EQ(stroke.brushType, EBrushType::ballPoitPen);
  board.setCurrentTool(ReviewDraftTool::pen);
  board.handlePointerDown({50, 50});
  board.handlePointerUp();
  EXPECT_EQ(board.strokes.value().back().bounds, QRectF(QPointF(50, 50), QSizeF(0, 0))) << "a tap: one point";
}

// The spacing is fixed on the screen and divided by the scale given at the press: 1.5 pixels ÷ 2 =
// 0.75 mm. Over 6 mm that makes 8 gaps and so 9 points, although only three positions were sent.
TEST_F(ReviewDraftControllerTest, APenStrokeIsSampledAtItsScreenSpacingWithFountainGeometry) {
  board.setCurrentTool(ReviewDraftTool::pen);
  // Two screen pixels per millimetre: a point every 0.75 mm.
  board.handlePointerDown({0, 0}, false, {}, 1, 0, 2);
  board.handlePointerMove({3, 0});
  board.handlePointerMove({6, 0});
  board.handlePointerUp();
  const ReviewDraftStroke& stroke = board.strokes.value().front();
  EXPECT_EQ(stroke.strokeAlgorithmVersion, 2);
  ASSERT_EQ(stroke.points.size(), 9u);
  for (size_t i = 1; i < stroke.points.size(); ++i)
    EXPECT_NEAR(stroke.points[i].x - stroke.points[i - 1].x, 0.75, 1e-9) << i;
  EXPECT_EQ(stroke.bounds, QRectF(0, 0, 6, 0));
}

// With the application's drawing settings: a press of the pen held still
// and hard for half a second turns into erasing, and the pen comes back.
TEST(ReviewDraftPressureEraserTest, AStillHardPressErasesAndAWanderingOrSwitchedOffOneStaysAStroke) {
  // Declared first so that it is destroyed last, after the boards and the draw controller's
  // handle.
  tk::test::TemporaryDataDirectory dataDir;
  auto draw = tk::Container::instance().put(std::make_shared<DrawController>());
  struct Case {
    const char* name;
    bool autoSwitch;
    // Distances count from the press at (100, 100): (103, 104) is 5 pixels away and still counts
    // as held, (109, 100) is 9 away and ends the hold for good, even when the pen returns.
    std::vector<QPointF> moves;  // global positions after the press at (100, 100)
    bool erases;
  };
  const Case cases[] = {
      {"held still, pressed hard", true, {{103, 104}}, true},
      {"wandered past 8 pixels and came back", true, {{109, 100}, {100, 100}}, false},
      {"switched off", false, {}, false},
  };
  // Each board is on the heap, so it stays at its address when the vector grows while its press is
  // still being held.
  std::vector<std::unique_ptr<ReviewDraftController>> boards;
  for (const Case& c : cases) {
    auto& board = *boards.emplace_back(std::make_unique<ReviewDraftController>());
    board.onInit();
    // A stroke to erase under the press.
    board.setCurrentTool(ReviewDraftTool::ballPointPen);
    board.handlePointerDown({0, 0});
    board.handlePointerMove({1, 0});
    board.handlePointerUp();
    board.setCurrentTool(ReviewDraftTool::pen);
    // All boards share this setting. The last case switches it off while the first press is still
    // held, and that press must erase all the same, so the hold doesn't depend on the value at the
    // time it ends.
    draw->autoSwitchToEraser.set(c.autoSwitch);
    // The board position (0, 0) lies on the old stroke, so erasing there removes it. The global
    // position is passed separately because the wandering is measured with it.
    board.handlePointerDown({0, 0}, true, {100, 100}, 1, 0.9, 1);
    for (QPointF move : c.moves) board.handlePointerMove({0, 0}, move, 1, 0.9);
  }
  // The hold ends by a timer, which needs a running event loop; qWait provides one. The presses
  // are all pending at once, so one wait serves every case, with 150 ms to spare.
  QTest::qWait(ReviewDraftController::pressureEraserHoldMs + 150);
  for (size_t i = 0; i < boards.size(); ++i) {
    ReviewDraftController& board = *boards[i];
    const Case& c = cases[i];
    EXPECT_EQ(board.currentTool.value(), c.erases ? ReviewDraftTool::eraser : ReviewDraftTool::pen) << c.name;
    EXPECT_EQ(board.strokes.value().size(), c.erases ? 0u : 2u) << c.name << ": the press and the old stroke";
    // The release ends the temporary erasing: the tool goes back to the pen and the eraser
    // position is cleared.
    board.handlePointerUp();
    EXPECT_EQ(board.currentTool.value(), ReviewDraftTool::pen) << c.name;
    EXPECT_FALSE(board.eraserPosition.value()) << c.name;
  }
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::pen) << "the application's tool stays the pen";
  // The tool changes save the drawing settings on their own, one after the
  // other; they end here, not while the data directory goes.
  tk::test::run(draw->saveSettingsAsync());
  // The boards go before the controller whose settings they use.
  boards.clear();
  tk::Container::instance().remove<DrawController>(true);
}

TEST_F(ReviewDraftControllerTest, APartialEraseSplitsAStrokeIntoNewPiecesAndAMissKeepsIt) {
  drawLine({0, 0}, {100, 0}, 20);
  // A copy, because the erase below replaces the stroke on the board and the pieces are compared
  // with the old id and version.
  const ReviewDraftStroke drawn = board.strokes.value().front();
  // The erase point is 30 away from the line, so the result is the same stroke with its id and
  // version untouched, not a rebuilt one.
  EXPECT_EQ(ReviewDraftController::splitStrokeByErasePoint(drawn, {50, 30}, 5),
            std::vector<ReviewDraftStroke>{drawn});
  board.setCurrentTool(ReviewDraftTool::eraser);
  // The press alone erases, without a move. It takes out the points around x = 50, which leaves
  // one piece on each side, in the order of the line.
  board.handlePointerDown({50, 0});
  EXPECT_TRUE(board.eraserPosition.value().has_value());
  board.handlePointerUp();
  EXPECT_FALSE(board.eraserPosition.value().has_value());
  const auto& pieces = board.strokes.value();
  ASSERT_EQ(pieces.size(), 2u);
  for (const auto& piece : pieces) {
    EXPECT_NE(piece.id, drawn.id);
    EXPECT_EQ(piece.version, drawn.version + 1);
    EXPECT_EQ(piece.offset, piece.bounds.topLeft());
  }
  EXPECT_LT(pieces[0].bounds.right(), 50);
  EXPECT_GT(pieces[1].bounds.left(), 50);
  // The squared distance must be below the limit: 5 × 1 × 0.5 + 5 = 7.5.
  ReviewDraftStroke dot = drawn;
  dot.points = {{0, 0, 1}};
  dot.offset = {0, 0};
  dot.bounds = QRectF(0, 0, 0, 0);
  // The limit itself doesn't count here: 7.4 erases the only point and leaves no piece, 7.5 leaves
  // the stroke whole.
  EXPECT_TRUE(ReviewDraftController::splitStrokeByErasePoint(dot, {7.4, 0}, 5).empty());
  EXPECT_EQ(ReviewDraftController::splitStrokeByErasePoint(dot, {7.5, 0}, 5).size(), 1u);
}

TEST_F(ReviewDraftControllerTest, AWholeEraseHitsAtExactlyTheLimitDistance) {
  // The point's pressure of 0.1 is below the floor of 0.2. Without that floor the limit would be
  // 0.5 + 3 = 3.5 and the hit at a distance of 4 would be lost.
  ReviewDraftStroke stroke{.strokeWidth = 10, .points = {{0, 0, 0.1}}, .offset = {10, 10}, .bounds = QRectF(10, 10, 0, 0)};
  // max(0.1, 0.2) × 10 ÷ 2 + 3 = 4.
  EXPECT_TRUE(ReviewDraftController::strokeHitTest(stroke, {14, 10}, 3));
  EXPECT_FALSE(ReviewDraftController::strokeHitTest(stroke, {14.01, 10}, 3));
}

TEST_F(ReviewDraftControllerTest, TheLassoSelectsStrokesWithAPointInsideAndDragsThemFromTheSnapshot) {
  drawLine({0, 0}, {10, 0});
  drawLine({100, 100}, {110, 100});
  lasso({{-5, -5}, {5, -5}});
  EXPECT_FALSE(board.selection.value()) << "two points select nothing";
  // The points (-4, -5) and (5.5, -5) lie closer than 2 to the one before and drop out, leaving a
  // square up to x = 5. It covers only half of the first stroke, which is enough to select it.
  lasso({{-5, -5}, {-4, -5}, {5, -5}, {5.5, -5}, {5, 5}, {-5, 5}});
  ASSERT_TRUE(board.selection.value());
  EXPECT_EQ(board.selection.value()->strokeIds, std::vector<QString>{board.strokes.value()[0].id});
  EXPECT_EQ(board.selection.value()->bounds, QRectF(-2.5, -2.5, 15, 5)) << "inflated by half the width";

  // The box ends at x = 12.5, so this press is 14.5 away: outside the box but within the 16 that
  // still start a drag.
  board.handlePointerDown({27, 0});
  board.handlePointerMove({30, 0});
  // The whole way from the press is (10, 10) and is applied to the offsets held at the press.
  // Adding each move's distance from the press to the current offset would give (13, 10).
  board.handlePointerMove({37, 10});
  board.handlePointerUp();
  EXPECT_EQ(board.strokes.value()[0].offset, QPointF(10, 10)) << "moved by the press's own delta";
  EXPECT_EQ(board.strokes.value()[1].offset, QPointF(100, 100));
  EXPECT_EQ(board.selection.value()->bounds, QRectF(7.5, 7.5, 15, 5));

  board.handlePointerDown({60, 60});
  EXPECT_FALSE(board.selection.value()) << "farther than 16 from the box starts a new lasso";
  board.handlePointerCancel();
}

TEST_F(ReviewDraftControllerTest, LassoPointsCloserThanTwoAreDroppedAndDeleteRemovesTheSelection) {
  drawLine({0, 0}, {10, 0});
  board.setCurrentTool(ReviewDraftTool::lasso);
  board.handlePointerDown({-5, -5});
  board.handlePointerMove({-4, -5});
  // The distance is taken from the last point kept, not the last one sent: (-3, -5) is exactly 2
  // from (-5, -5) and stays.
  board.handlePointerMove({-3, -5});
  EXPECT_EQ(board.lassoPoints.value(), (std::vector<QPointF>{{-5, -5}, {-3, -5}}));
  for (const QPointF p : {QPointF(15, -5), QPointF(15, 5), QPointF(-5, 5)}) board.handlePointerMove(p);
  board.handlePointerUp();
  EXPECT_TRUE(board.lassoPoints.value().empty());
  board.deleteSelection();
  EXPECT_TRUE(board.strokes.value().empty());
  EXPECT_FALSE(board.selection.value());
}

// Between cards the strokes and the viewport go, but the board stays open with its tool. Only
// clearing all closes it and returns to the pen. The revision has to grow so that a view can
// notice the reset matrix.
TEST_F(ReviewDraftControllerTest, TheNextCardEmptiesTheBoardAndRecentresItButClearingAllAlsoClosesIt) {
  drawLine({0, 0}, {10, 0});
  board.setEnabled(true);
  board.setViewportMatrix(QTransform::fromScale(2, 2));
  const int revision = board.viewportRevision.value();
  board.setCurrentTool(ReviewDraftTool::marker);
  board.clearForNextCard();
  EXPECT_TRUE(board.strokes.value().empty());
  EXPECT_FALSE(board.viewportMatrix());
  EXPECT_GT(board.viewportRevision.value(), revision);
  EXPECT_TRUE(board.enabled.value());
  EXPECT_EQ(board.currentTool.value(), ReviewDraftTool::marker);
  board.clearAll();
  EXPECT_FALSE(board.enabled.value());
  EXPECT_EQ(board.currentTool.value(), ReviewDraftTool::pen);
}

}  // namespace
