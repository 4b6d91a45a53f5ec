/*
 * Blurs small images in place and checks single pixels and the total alpha, with margins for
 * rounding to whole 8-bit values.
 */
#include "toolkit/image/gaussian_blur.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(GaussianBlur, SpreadsADotAndKeepsItsWeight) {
  QImage image(21, 21, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(10, 10, qRgba(255, 0, 0, 255));
  tk::GaussianBlur::apply(image, 1.0);
  int total = 0;
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) total += qAlpha(image.pixel(x, y));
  }
  EXPECT_NEAR(total, 255, 12);
  // A Gaussian of sigma 1 has a centre weight of 1/(2π), about 0.159, so roughly 40 of 255
  // remains.
  EXPECT_NEAR(qAlpha(image.pixel(10, 10)), 255 * 0.159 * 0.987, 6);
  EXPECT_GT(qAlpha(image.pixel(11, 10)), qAlpha(image.pixel(12, 10)));
  EXPECT_EQ(qAlpha(image.pixel(15, 10)), 0);
  EXPECT_EQ(qGreen(image.pixel(11, 10)), 0);
}

TEST(GaussianBlur, AFlatImageStaysFlatAwayFromItsEdges) {
  QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 0, 200));
  tk::GaussianBlur::apply(image, 2.0);
  EXPECT_EQ(image.pixelColor(15, 15), QColor(0, 0, 200));
  // The corner loses alpha because part of its blur window lies outside the image.
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 255);
}

}  // namespace
