/*
 * Sends made-up mouse and wheel events to a pan and zoom surface and reads the result from its
 * matrix.
 */
#include "pages/widgets/pan_zoom_surface.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TEST(PanZoomSurfaceTest, AMouseDragPansAndTheWheelZoomsWithinTheBounds) {
  int interactions = 0;
  PanZoomSurface surface(0.5, 2, [](QPainter&, QSize, const QTransform&) {});
  surface.onInteraction = [&] { ++interactions; };
  surface.resize(400, 300);
  surface.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));

  QTest::mousePress(&surface, Qt::LeftButton, {}, QPoint(100, 100));
  // Ten small moves from (100, 100) end at (150, 130), so the matrix should have shifted by 50 and
  // 30.
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(&surface, QPoint(100 + step * 5, 100 + step * 3));
  QTest::mouseRelease(&surface, Qt::LeftButton, {}, QPoint(150, 130));
  EXPECT_NEAR(surface.matrix().dx(), 50, 1);
  EXPECT_NEAR(surface.matrix().dy(), 30, 1);
  EXPECT_GT(interactions, 0);

  // Forty notches are meant to push far past the upper bound of 2; the 1e-9 below allows for
  // rounding.
  for (int notch = 0; notch < 40; ++notch) {
    QWheelEvent wheel(QPointF(200, 150), surface.mapToGlobal(QPointF(200, 150)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&surface, &wheel);
  }
  EXPECT_LE(PanZoomSurface::zoomOf(surface.matrix()), 2 + 1e-9);
  EXPECT_GT(PanZoomSurface::zoomOf(surface.matrix()), 1);
}

}  // namespace
