/*
 * Tests the arithmetic that places an overlay beside its anchor, with plain rectangles and no
 * widgets. The preferred side wins if the overlay fits there, then the opposite side, then the
 * roomier of the two, and the result is moved inside the bounds.
 */
#include "toolkit/ui/overlay_placement.h"

#include <gtest/gtest.h>

namespace {

using tk::OverlayAlignment;
using tk::OverlaySide;

TEST(OverlayPlacement, PrefersItsSideFlipsWhenThatLacksRoomAndStaysInsideTheBounds) {
  const QRect bounds(0, 0, 400, 300);
  const QSize size(100, 50);
  // Rectangles are x, y, width, height, and the last number of a placement is the gap. Centred on
  // the right: y = 100 + 20 - 25 = 95. With no side fitting, 40 is free above and 30 below, so
  // above wins, and 40 - 50 = -10 is clamped to 0.
  const struct {
    const char* what;
    QRect anchor;
    tk::OverlayPlacement placement;
    QRect expected;
  } cases[] = {
      {"below, start-aligned", {50, 20, 80, 30}, {OverlaySide::below, OverlayAlignment::start, 4}, {50, 54, 100, 50}},
      {"below flips above", {50, 240, 80, 30}, {OverlaySide::below, OverlayAlignment::start, 4}, {50, 186, 100, 50}},
      {"above flips below", {50, 20, 80, 30}, {OverlaySide::above, OverlayAlignment::start, 4}, {50, 54, 100, 50}},
      {"right, centred", {20, 100, 40, 40}, {OverlaySide::right, OverlayAlignment::center, 0}, {60, 95, 100, 50}},
      {"right flips left", {330, 100, 40, 40}, {OverlaySide::right, OverlayAlignment::end, 0}, {230, 90, 100, 50}},
      {"end-aligned below", {200, 20, 80, 30}, {OverlaySide::below, OverlayAlignment::end, 0}, {180, 50, 100, 50}},
      {"clamped at the right edge", {360, 20, 30, 30}, {OverlaySide::below, OverlayAlignment::start, 0},
       {300, 50, 100, 50}},
      {"no side has room: the roomier one, clamped", {50, 40, 80, 230}, {OverlaySide::below, OverlayAlignment::start, 0},
       {50, 0, 100, 50}},
      {"anchor outside the bounds", {-200, -200, 10, 10}, {}, {0, 0, 100, 50}},
  };
  for (const auto& c : cases) EXPECT_EQ(tk::placeOverlay(c.anchor, size, c.placement, bounds), c.expected) << c.what;
}

TEST(OverlayPlacement, LargerThanTheBoundsKeepsItsTopLeftCornerInside) {
  // The size is never reduced. The overlay runs over the right and bottom edges so that its
  // top-left corner stays visible.
  EXPECT_EQ(tk::placeOverlay({10, 10, 20, 20}, {500, 400}, {}, {0, 0, 400, 300}), QRect(0, 0, 500, 400));
}

}  // namespace
