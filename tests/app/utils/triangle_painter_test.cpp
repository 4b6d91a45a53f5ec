/*
 * Tests the triangle painter by drawing it onto a small transparent image and either sampling
 * pixels or comparing whole images. A separate test covers which changes of its settings call for
 * a repaint.
 */
#include "utils/triangle_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

QImage paint(const TrianglePainter& painter) {
  QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  // The size given equals the image, so the triangle fills it and the sample positions follow
  // directly.
  painter.paint(canvas, QSizeF(20, 10));
  return image;
}

TEST(TrianglePainter, TheApexPointsToItsSide) {
  const QImage up = paint(TrianglePainter(Qt::red, ArrowSide::up));
  // For an upward triangle the base is at the bottom: (10, 8) near it is filled, while the corner
  // (1, 1) beside the apex stays empty. The other sides use the same pair of samples, turned.
  EXPECT_EQ(up.pixelColor(10, 8), QColor(Qt::red));
  EXPECT_EQ(up.pixelColor(1, 1).alpha(), 0);
  const QImage down = paint(TrianglePainter(Qt::red, ArrowSide::down));
  EXPECT_EQ(down.pixelColor(10, 1), QColor(Qt::red));
  EXPECT_EQ(down.pixelColor(1, 8).alpha(), 0);
  const QImage right = paint(TrianglePainter(Qt::red, ArrowSide::right));
  EXPECT_EQ(right.pixelColor(2, 5), QColor(Qt::red));
  EXPECT_EQ(right.pixelColor(18, 1).alpha(), 0);
}

TEST(TrianglePainter, ATransparentBorderIsNotDrawn) {
  EXPECT_EQ(paint(TrianglePainter(Qt::red, ArrowSide::up, QColor(0, 0, 255, 0))),
            paint(TrianglePainter(Qt::red, ArrowSide::up)));
  // An opaque border must change the picture; otherwise the equality above would prove nothing.
  EXPECT_NE(paint(TrianglePainter(Qt::red, ArrowSide::up, QColor(Qt::blue))),
            paint(TrianglePainter(Qt::red, ArrowSide::up)));
}

TEST(TrianglePainter, RepaintsWhenItsLookChanges) {
  const TrianglePainter base(Qt::red, ArrowSide::up, Qt::blue, 1);
  // A different border width alone does not ask for a repaint; fill colour, side and border colour
  // do.
  EXPECT_FALSE(base.shouldRepaint(TrianglePainter(Qt::red, ArrowSide::up, Qt::blue, 2)));
  EXPECT_TRUE(base.shouldRepaint(TrianglePainter(Qt::green, ArrowSide::up, Qt::blue)));
  EXPECT_TRUE(base.shouldRepaint(TrianglePainter(Qt::red, ArrowSide::left, Qt::blue)));
  EXPECT_TRUE(base.shouldRepaint(TrianglePainter(Qt::red, ArrowSide::up)));
}

}  // namespace
