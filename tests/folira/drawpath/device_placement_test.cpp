#include "folira/drawpath/device_placement.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

std::optional<DevicePlacement> placementUnder(const QTransform& device, const QRectF& pageRect) {
  QImage target(1200, 1600, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  painter.setTransform(device);
  return DevicePlacement::covering(pageRect, painter);
}

// A view reached again through other arithmetic lies a rounding error away
// from where it was: its placement is the same, and the image laid at it
// still serves, whichever side of a whole pixel the error falls.
TEST(DevicePlacement, AViewARoundingErrorAwayAsksForTheSamePlacement) {
  const double scale = 1.95;
  // Edges that land on whole device pixels, as near as doubles hold them.
  const QRectF pageRect(10 / scale, 20 / scale, 1549 / scale, 1400 / scale);
  const QTransform device = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-7, 3);
  const std::optional<DevicePlacement> laid = placementUnder(device, pageRect);
  ASSERT_TRUE(laid);
  for (const double error : {-1e-9, 1e-9, -1e-6, 1e-6}) {
    const QTransform again = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-7 + error, 3 - error);
    const std::optional<DevicePlacement> wanted = placementUnder(again, pageRect);
    ASSERT_TRUE(wanted) << error;
    EXPECT_EQ(wanted->size, laid->size) << error;
    EXPECT_TRUE(laid->servesAs(*wanted, again)) << error;
  }
  // A real move of part of a pixel is another placement.
  const QTransform moved = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-6.6, 3);
  EXPECT_FALSE(laid->servesAs(*placementUnder(moved, pageRect), moved));
}

}  // namespace
