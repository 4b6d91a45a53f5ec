/*
 * Runs a table of points through the hit test twice, for a restored and for a maximised window of
 * the same size. Each row holds the expected hit for both states and the resize edges that the
 * restored hit translates to. No row expects an edge when maximised: border points there count as
 * caption or client area.
 */
#include "runner/window_frame_hit_test.h"

#include <gtest/gtest.h>

namespace {

using Hit = WindowFrameHitTest::Hit;

// These sizes put the first button pixel at x = 1280 - 144 = 1136, the right border at x = 1272,
// the bottom border at y = 712 and the content at y = 41.
WindowFrameHitTest::Frame frame(bool maximized) {
  return {QSize(1280, 720), /*border*/ 8, /*titleBarHeight*/ 41, /*buttonStripWidth*/ 144, maximized};
}

struct Case {
  const char* place;
  QPoint point;
  Hit restored;
  Hit maximized;
  Qt::Edges restoredEdges;
};

TEST(WindowFrameHitTestTest, EachPointOfTheWindowIsAnEdgeTheCaptionOrTheClientArea) {
  // Rows sit on both sides of a limit: x = 7 is still the left edge and x = 8 is not, x = 1135 is
  // caption and x = 1136 is client.
  const Case cases[] = {
      {"top-left corner", {1, 1}, Hit::topLeft, Hit::caption, Qt::TopEdge | Qt::LeftEdge},
      {"top-right corner, over the close button", {1279, 1}, Hit::topRight, Hit::client, Qt::TopEdge | Qt::RightEdge},
      {"the top border is no edge", {640, 1}, Hit::caption, Hit::caption, {}},
      {"the strip", {640, 20}, Hit::caption, Hit::caption, {}},
      {"the strip's last caption pixel", {1135, 20}, Hit::caption, Hit::caption, {}},
      {"the button strip", {1136, 20}, Hit::client, Hit::client, {}},
      {"W - 20, 20", {1260, 20}, Hit::client, Hit::client, {}},
      {"the left edge beside the strip", {7, 20}, Hit::left, Hit::caption, Qt::LeftEdge},
      {"just below the strip", {640, 41}, Hit::client, Hit::client, {}},
      {"the left edge", {0, 400}, Hit::left, Hit::client, Qt::LeftEdge},
      {"just inside the left edge", {8, 400}, Hit::client, Hit::client, {}},
      {"the right edge", {1272, 400}, Hit::right, Hit::client, Qt::RightEdge},
      {"bottom-left corner", {1, 719}, Hit::bottomLeft, Hit::client, Qt::BottomEdge | Qt::LeftEdge},
      {"the bottom edge", {640, 712}, Hit::bottom, Hit::client, Qt::BottomEdge},
      {"bottom-right corner", {1279, 719}, Hit::bottomRight, Hit::client, Qt::BottomEdge | Qt::RightEdge},
      {"the middle", {640, 400}, Hit::client, Hit::client, {}},
  };
  for (const Case& each : cases) {
    const Hit restored = WindowFrameHitTest::hitTest(each.point, frame(false));
    EXPECT_EQ(restored, each.restored) << each.place;
    // Caption and client hits must give no edges, written as {} in the table.
    EXPECT_EQ(WindowFrameHitTest::edges(restored), each.restoredEdges) << each.place;
    EXPECT_EQ(WindowFrameHitTest::hitTest(each.point, frame(true)), each.maximized) << each.place << ", maximised";
  }
}

}  // namespace
