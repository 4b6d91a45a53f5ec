/*
 * Drives the laser pointer tool with made-up pointer events and checks which trails it keeps and
 * how opaque they are. The fixture sends every event to one viewport of "a.pdf" and reads the
 * traces and opacity back from there. Time comes from a counter the tests advance by hand, so
 * fading is checked without waiting.
 */
#include "pages/study/state_machine/tool_laser_pointer.h"

#include "controllers/draw_controller.h"
#include "controllers/laser_pointer_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using LaserPhase = DrawingPointerEvent::Phase;

DrawingPointerEvent pointer(LaserPhase phase, int id, QPointF at, PointerKind kind = PointerKind::stylus) {
  return {kind, phase, 1, id, at, at, 1, 0, 1, Qt::NoButton, std::chrono::milliseconds(0)};
}

// Member order matters: the data directory exists before the controllers are built, and the tool
// comes after the clock and controllers it is given. The tool reads the clock through a lambda, so
// changing now takes effect at its next call.
class ToolLaserPointerTest : public ::testing::Test {
 protected:
  void down(int id, QPointF at, PointerKind kind = PointerKind::stylus) {
    tool.pointerDown(nullptr, pointer(LaserPhase::down, id, at, kind), {}, "a.pdf", viewer, 0);
  }
  void move(int id, QPointF at, PointerKind kind = PointerKind::stylus) {
    tool.pointerMove(pointer(LaserPhase::move, id, at, kind), "a.pdf", viewer, 0);
  }
  void up(int id, QPointF at) { tool.pointerUp(nullptr, pointer(LaserPhase::up, id, at), {}, "a.pdf", viewer, 0); }
  std::vector<LaserPointerTrace> traces() const { return tool.getViewportTraces(0, "a.pdf"); }
  double opacity() const { return tool.getViewportOpacity(0, "a.pdf"); }

  tk::test::TemporaryDataDirectory dataDir;
  qint64 now = 1000;
  std::shared_ptr<DrawController> strokes = std::make_shared<DrawController>();
  std::shared_ptr<LaserPointerController> settings = std::make_shared<LaserPointerController>();
  ToolLaserPointer tool{strokes, settings, [this] { return now; }};
  PdfViewerController viewer;
};

TEST_F(ToolLaserPointerTest, ATrailFadesOverItsLifetimeAfterThePenLifts) {
  down(1, {10, 10});
  move(1, {20, 10});
  move(1, {30, 12});
  ASSERT_EQ(traces().size(), 1u);
  EXPECT_EQ(traces()[0].points.size(), 3u);
  EXPECT_EQ(opacity(), 1);
  up(1, {30, 12});
  // Times count from the lift at 1000. The fade is not a straight line: 1100 is halfway between
  // 200 and 2000, which would give 0.5 rather than 0.6.
  const std::pair<qint64, double> cases[] = {{200, 1}, {1100, 0.6}, {2000, 0}};
  for (const auto& [elapsed, expected] : cases) {
    now = 1000 + elapsed;
    EXPECT_NEAR(opacity(), expected, 1e-9) << elapsed;
  }
  // Called by hand, as the test runs no event loop.
  tool.fadeTick();
  EXPECT_TRUE(traces().empty()) << "a faded viewport is cleared";
}

TEST_F(ToolLaserPointerTest, ANewTrailBringsTheFadingOnesBackUntilItEnds) {
  settings->mode.set(LaserPointerMode::dot);
  down(1, {10, 10});
  move(1, {20, 10});
  EXPECT_EQ(traces()[0].points, std::vector<QPointF>{QPointF(20, 10)}) << "a dot keeps only the latest point";
  up(1, {20, 10});
  // 1500 is short of the 2000 at which a trail is fully faded, so the old dot is still kept and
  // returns to full opacity with the new one.
  now += 1500;
  down(1, {50, 50});
  EXPECT_EQ(opacity(), 1);
  EXPECT_EQ(traces().size(), 2u);
}

TEST_F(ToolLaserPointerTest, ASecondFingerEndsTheTrailAndNoTrailGrowsDuringIt) {
  strokes->drawMode.set(DrawMode::finger);
  down(1, {10, 10}, PointerKind::touch);
  down(2, {90, 90}, PointerKind::touch);
  move(1, {40, 10}, PointerKind::touch);
  ASSERT_EQ(traces().size(), 1u);
  // The move after the second finger landed adds no point, and that finger starts no trail of its
  // own.
  EXPECT_EQ(traces()[0].points.size(), 1u);
  // More than 200, at which a lifted trail is still fully opaque.
  now += 300;
  EXPECT_LT(opacity(), 1) << "the trail fades from the second finger on";
}

TEST_F(ToolLaserPointerTest, InStylusModeAFingerDrawsNothingAndLeavingClearsEverything) {
  down(1, {10, 10}, PointerKind::touch);
  EXPECT_TRUE(traces().empty());
  down(2, {10, 10});
  EXPECT_EQ(traces().size(), 1u);
  EXPECT_TRUE(tool.getViewportTraces(0, "b.pdf").empty());
  // The stylus is still down here, so leaving must drop an unfinished trail as well.
  tool.leave();
  EXPECT_TRUE(traces().empty());
}

}  // namespace
