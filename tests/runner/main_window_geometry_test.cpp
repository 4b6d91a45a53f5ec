/*
 * Checks how a wanted window rectangle is fitted to a screen's available area, with plain numbers
 * and no real screen.
 */
#include "runner/main_window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QRect kWanted(10, 10, 1280, 720);

struct Placement {
  const char* screen;
  QRect available;
  qreal devicePixelRatio;
  QRect expected;
};

TEST(MainWindowGeometryTest, TheWindowFitsIntoTheAvailableAreaOfItsScreen) {
  // The wanted position counts from the area's corner, so a top bar of 40 gives y 50. Each axis is
  // fitted alone: 10 + 1280 just fits into 1290 and stays, but in a width of 800 the window gets a
  // margin of 10 on both sides, 800 - 20 = 780.
  const Placement placements[] = {
      {"1600x1000 at 1", {0, 0, 1600, 1000}, 1, kWanted},
      {"exactly room for it at 1", {0, 0, 1290, 730}, 1, kWanted},
      {"1600x1000 at 2: 800x500 logical", {0, 0, 800, 500}, 2, {10, 10, 780, 480}},
      {"a task bar along the top", {0, 40, 1600, 960}, 1, {10, 50, 1280, 720}},
      {"a task bar along the left, short of height", {60, 0, 1540, 700}, 1, {70, 10, 1280, 680}},
      {"1920x1080 at 1.5: 1280x720 logical, a task bar below", {0, 0, 1280, 688}, 1.5, {10, 10, 1260, 668}},
      {"the second of two screens", {1600, 0, 800, 500}, 2, {1610, 10, 780, 480}},
  };
  for (const Placement& placement : placements) {
    EXPECT_EQ(MainWindowGeometry::fit(kWanted, placement.available, placement.devicePixelRatio), placement.expected)
        << placement.screen;
  }
}

// 1366 device pixels at 1.5 are reported as 911 logical ones, whose last
// one would end half a device pixel past the screen.
TEST(MainWindowGeometryTest, AtAFractionalRatioTheWindowEndsOnTheScreensLastDevicePixel) {
  const QRect available(0, 0, 911, 512);
  const QRect wanted(0, 0, 911, 512);
  const QRect placed = MainWindowGeometry::fit(wanted, available, 1.5);
  // A right edge at 911 would give 1366.5, rounded up to 1367, and fail; an edge at 910 gives 1365
  // and passes.
  EXPECT_LE(std::ceil((placed.x() + placed.width()) * 1.5), 1366);
  EXPECT_LE(std::ceil((placed.y() + placed.height()) * 1.5), 768);
  EXPECT_EQ(placed.topLeft(), QPoint(10, 10)) << "moved off the edge like any window that does not fit";
}

}  // namespace
