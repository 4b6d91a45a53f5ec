/*
 * Checks how pointer presses move and turn the on-screen ruler. The gesture writes to a FakeRuler,
 * which starts at 45 degrees around (300, 300), and the tests read the angle and centre back.
 * Points are given in the ruler's own coordinates and mapped to the screen, so they stay correct
 * at that angle.
 */
#include "pages/study/pdf_ruler_gesture.h"

#include "controllers/ruler_controller.h"
#include "support/fake_ruler.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>

namespace {

class PdfRulerGestureTest : public ::testing::Test {
 protected:
  // A screen point at a local position of the ruler.
  QPointF onRuler(QPointF local) const { return ruler.toGlobal(local); }

  FakeRuler ruler;
  PdfRulerGesture gesture{ruler};
  const QSizeF view{800, 800};
};

TEST_F(PdfRulerGestureTest, APressNearTheCentreTurnsThreePixelsPerDegree) {
  // A press 31 from the centre turns the ruler. Moving 30 pixels down at three pixels per degree
  // takes 10 off, so 45 becomes 35.
  const QPointF start = onRuler({31, 0});
  gesture.pointerDown(1, start);
  gesture.pointerMove(1, start + QPointF(0, 30), view);
  EXPECT_DOUBLE_EQ(ruler.angle(), 35);
  EXPECT_EQ(ruler.center(), QPointF(300, 300));
}

TEST_F(PdfRulerGestureTest, APressFartherOutDragsTheRuler) {
  // At 40 from the centre the same movement shifts the ruler by 30 pixels and leaves its angle.
  const QPointF start = onRuler({40, 0});
  gesture.pointerDown(1, start);
  gesture.pointerMove(1, start + QPointF(0, 30), view);
  EXPECT_DOUBLE_EQ(ruler.angle(), 45);
  EXPECT_EQ(ruler.center(), QPointF(300, 330));
  gesture.pointerUp(1);
  EXPECT_FALSE(gesture.isPressed());
}

TEST_F(PdfRulerGestureTest, TwoFingersTurningAHundredDegreesReadAsMinusEighty) {
  ruler._angle = 0;
  gesture.pointerDown(1, onRuler({-100, 0}));
  gesture.pointerDown(2, onRuler({100, 0}));
  // Taken before the moves, because they may shift the ruler's centre.
  const QPointF mid = ruler.viewportOrigin() + ruler.center();
  const QPointF turned = RulerController::rotate({100, 0}, 100);
  // A line looks the same after half a turn, so a change of 100 degrees is read as 100 - 180 =
  // -80, and 0 - (-80) gives 80.
  gesture.pointerMove(2, mid + turned, view);
  gesture.pointerMove(1, mid - turned, view);
  EXPECT_NEAR(ruler.angle(), 80, 1e-9) << "0 minus a change of -80 degrees";
  EXPECT_NEAR(QLineF(ruler.center(), QPointF(300, 300)).length(), 0, 1e-9) << "the midpoint keeps its place";
}

TEST_F(PdfRulerGestureTest, TwoFingersKeepTheirPlacesOnTheRulerWhileTheyTurnIt) {
  ruler._angle = 0;
  gesture.pointerDown(1, onRuler({50, 0}));
  gesture.pointerDown(2, onRuler({250, 0}));
  // Both fingers turn 30 degrees clockwise on screen about the first one.
  const QPointF pivot = onRuler({50, 0});
  gesture.pointerMove(2, pivot + RulerController::rotate({200, 0}, 30), view);
  // The fingers were put down at 50 and 250 along the axis, and must read the same distances after
  // the turn.
  for (const auto& [finger, local] : {std::pair{pivot, 50.0}, {pivot + RulerController::rotate({200, 0}, 30), 250.0}}) {
    const QPointF now = ruler.toLocal(ruler.toViewport(finger));
    // The turned ruler may read its angle half a turn on; its axis stays.
    EXPECT_NEAR(std::abs(now.x()), local, 1e-6);
    EXPECT_NEAR(now.y(), 0, 1e-6);
  }
}

}  // namespace
