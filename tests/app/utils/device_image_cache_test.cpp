#include "utils/device_image_cache.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

struct Look {
  int value = 0;
  bool operator==(const Look&) const = default;
};

class DeviceImageCacheTest : public ::testing::Test {
 protected:
  // One frame at the map's scale, moved by shift device pixels, drawing one
  // shape with look; whether it came from an image.
  bool frame(Look look, QPointF shift = {}, QRectF area = QRectF(2, 2, 10, 6)) {
    QPainter canvas(&target);
    canvas.translate(shift);
    canvas.scale(2, 2);
    const QTransform map = canvas.worldTransform();
    bool drawn = false;
    {
      DeviceImageCache<Look>::Frame images(cache, canvas);
      drawn = images.draw(&key, area, look, [&](QPainter& painter) {
        ++paints;
        painter.fillRect(area, Qt::red);
      });
      // Straight shapes follow in map units.
      if (!drawn) EXPECT_EQ(canvas.worldTransform(), map);
    }
    EXPECT_EQ(canvas.worldTransform(), map);
    return drawn;
  }

  QImage target{QImage(64, 64, QImage::Format_ARGB32_Premultiplied)};
  DeviceImageCache<Look> cache;
  int key = 0;
  int paints = 0;
};

// The image is made the second time the shape is drawn the same way, and
// reused until its look or the fraction of a pixel it is placed at changes.
TEST_F(DeviceImageCacheTest, AnImageIsMadeOnTheSecondSightAndReusedWhileLookAndPlacementStay) {
  const struct {
    Look look;
    QPointF shift;
    bool fromImage;
    int paints;
  } frames[] = {
      {{1}, {}, false, 0},        {{1}, {}, true, 1},           {{1}, {}, true, 1},
      {{1}, {3, -2}, true, 1},    {{1}, {0.5, 0}, false, 1},    {{1}, {0.5, 0}, true, 2},
      {{2}, {0.5, 0}, false, 2},  {{2}, {0.5, 0}, true, 3},
  };
  int index = 0;
  for (const auto& expected : frames) {
    EXPECT_EQ(frame(expected.look, expected.shift), expected.fromImage) << "frame " << index;
    EXPECT_EQ(paints, expected.paints) << "frame " << index;
    ++index;
  }
  EXPECT_GT(cache.bytes(), 0);
}

TEST_F(DeviceImageCacheTest, AShapeNotDrawnInAFrameLosesItsImage) {
  frame({1});
  frame({1});
  ASSERT_GT(cache.bytes(), 0);
  QPainter canvas(&target);
  { DeviceImageCache<Look>::Frame images(cache, canvas); }
  EXPECT_EQ(cache.bytes(), 0);
  EXPECT_FALSE(frame({1}));
}

TEST_F(DeviceImageCacheTest, AShapeTooLargeToKeepIsAlwaysPaintedStraight) {
  const QRectF large(0, 0, 400, 400);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame({1}, {}, large));
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(cache.bytes(), 0);
}

}  // namespace
