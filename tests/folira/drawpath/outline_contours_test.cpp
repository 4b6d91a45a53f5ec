#include "folira/drawpath/outline_contours.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A square with a square hole turning the other way.
const std::vector<float> kFramePoints{0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 3, 3, 3, 3, 1};

TEST(OutlineContours, WellFormedNeedsPairsOfFiniteNumbersAndRisingEnds) {
  struct Case {
    const char* name;
    std::vector<float> points;
    std::vector<quint32> ends;
    bool wellFormed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"nothing", {}, {}, true},
      {"two contours", kFramePoints, {4, 8}, true},
      {"an odd number of coordinates", {0, 0, 1, 0, 1}, {2}, false},
      {"points after the last end", kFramePoints, {4}, false},
      {"an end beyond the points", kFramePoints, {4, 9}, false},
      {"an empty contour", kFramePoints, {4, 4, 8}, false},
      {"points without a contour", {0, 0, 1, 0, 0, 1}, {}, false},
      {"a coordinate that is not finite", {0, 0, nan, 0, 0, 1}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutlineContours(c.points, c.ends).isWellFormed(), c.wellFormed);
  }
}

TEST(OutlineContours, ThePathClosesEveryContourAndLeavesHolesOpen) {
  const QPainterPath path = OutlineContours(kFramePoints, {4, 8}).path();
  EXPECT_EQ(path.fillRule(), Qt::WindingFill);
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 4, 4));
  EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_FALSE(path.contains(QPointF(2, 2)));
  EXPECT_EQ(path.elementCount(), 10);
}

TEST(OutlineContours, BytesAreThoseOfItsNumbers) {
  EXPECT_EQ(OutlineContours(kFramePoints, {4, 8}).bytes(), 16 * 4 + 2 * 4);
}

}  // namespace
