#include "folira/widgets/paint_box_shadow.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// With a page painted over the part of the shadow it covers, when given.
QImage shadowOf(double blurRadius, const QRectF& covered = {}, const QRectF& page = {}) {
  QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  paintBoxShadow(painter, QRectF(50, 50, 100, 100), QColor(0, 0, 0, 200), blurRadius, covered);
  if (!page.isEmpty()) painter.fillRect(page, Qt::white);
  return canvas;
}

TEST(PaintBoxShadow, EdgesFadeOverTheBlurAndAZeroBlurFillsTheBox) {
  const QImage sharp = shadowOf(0);
  EXPECT_EQ(sharp.pixelColor(50, 100).alpha(), 200);
  EXPECT_EQ(sharp.pixelColor(49, 100).alpha(), 0);
  // Blur 10: sigma about 6.3, the fade runs from x 56 to 43.
  const QImage blurred = shadowOf(10);
  EXPECT_EQ(blurred.pixelColor(100, 100).alpha(), 200);
  EXPECT_EQ(blurred.pixelColor(58, 100).alpha(), 200);
  EXPECT_NEAR(blurred.pixelColor(50, 100).alpha(), 100, 20);
  EXPECT_EQ(blurred.pixelColor(40, 100).alpha(), 0);
  EXPECT_NEAR(blurred.pixelColor(50, 50).alpha(), blurred.pixelColor(50, 100).alpha() / 2, 30);
}

TEST(PaintBoxShadow, APageOverTheShadowHidesWhatWasLeftUnfilledUnderIt) {
  const QRectF page(45.5, 44.25, 100.5, 99.75);
  for (const double blurRadius : {0.0, 10.0}) {
    EXPECT_EQ(shadowOf(blurRadius, page, page), shadowOf(blurRadius, {}, page)) << blurRadius;
  }
}

}  // namespace
