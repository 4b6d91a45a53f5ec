/*
 * Checks the sizes and pixels that come from widening, scaling and clipping page images. Solid
 * colours are used, so one pixel on each side of an edge tells where the source ended up.
 */
#include "folira/widgets/page_image_composition.h"

#include <gtest/gtest.h>

namespace {

TEST(PageImageComposition, MarginsSurroundTheImageInTheirColour) {
  const QImage source = createBlankImage(100, 50, Qt::red);
  // The width is 10 + 100 + 20 and the height 50 + 5, with the source at x 10 to 109 and y 0 to
  // 49.
  const QImage expanded = expandImageHorizontally(source, Qt::black, {.left = 10, .right = 20, .top = 0, .bottom = 5});
  ASSERT_EQ(expanded.size(), QSize(130, 55));
  EXPECT_EQ(expanded.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(expanded.pixelColor(10, 0), QColor(Qt::red));
  EXPECT_EQ(expanded.pixelColor(109, 49), QColor(Qt::red));
  EXPECT_EQ(expanded.pixelColor(9, 0), QColor(Qt::black));
  EXPECT_EQ(expanded.pixelColor(110, 20), QColor(Qt::black));
  EXPECT_EQ(expanded.pixelColor(50, 50), QColor(Qt::black));
}

TEST(PageImageComposition, FractionalSizesRoundHalvesAwayFromZero) {
  const QImage source = createBlankImage(100, 50, Qt::red);
  // Rounding applies to the sum, 100.5 to 101 and 51.5 to 52; rounding each margin first would
  // give 100 by 51.
  EXPECT_EQ(expandImageHorizontally(source, Qt::white, {.left = 0.25, .right = 0.25, .top = 1.2, .bottom = 0.3}).size(),
            QSize(101, 52));
  EXPECT_EQ(scaleImage(source, 0.125).size(), QSize(13, 6));  // 12.5 and 6.25
}

TEST(PageImageComposition, AClipOutsideThePictureStaysTransparent) {
  const QImage picture = createBlankImage(200, 100, Qt::blue);
  // 2 points a picture pixel: the picture covers (0, 0) to (400, 200) points.
  const QImage clipped = clipImage(picture, QRectF(300, 100, 200, 50), 2, 0.5);
  // At scale 0.5 the clip is 100 by 25 pixels. The picture ends 100 points into it, at pixel 50,
  // so x 10 is blue and x 90 is empty.
  ASSERT_EQ(clipped.size(), QSize(100, 25));
  EXPECT_EQ(clipped.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_EQ(clipped.pixelColor(90, 10).alpha(), 0);
}

}  // namespace
