/*
 * Checks which window insets count as safe-area padding and which are set to zero.
 */
#include "pages/widgets/window_safe_area.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowSafeAreaTest, AnInsetOfFortyFivePercentOrMoreIsDropped) {
  const QSize window(1000, 800);
  // 450 of 1000 is exactly 45%.
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({450, 0, 0, 0}, window, window, false).left(), 0);
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({440, 0, 0, 0}, window, window, false).left(), 440);
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({0, 360, 0, 0}, window, window, false).top(), 0);
  // With the flag false a bottom inset goes even at 30 of 800.
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({0, 0, 0, 30}, window, window, false).bottom(), 0);
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({0, 0, 0, 30}, window, window, true).bottom(), 30);
  // A smaller area than the window is measured against itself.
  EXPECT_EQ(WindowSafeArea::_sanitizedPadding({200, 0, 0, 0}, window, {400, 800}, false).left(), 0);
}

}  // namespace
