/*
 * Checks, without any widgets, where the card menu is placed for a given tile, window size and row
 * count. The expected rectangles spell out the rule: 20 beside the tile, centred on its height,
 * then kept 12 inside the window.
 */
#include "pages/study/cards/doc_card_menu_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(DocCardMenuPlacement, TheMenuOpensBesideItsTileInsideTheWindow) {
  const QSize window(1280, 800);
  struct Case {
    const char* name;
    QRect tile;
    int rows;
    QRect menu;
    bool onTheLeft;
  };
  // In the first case x is 1000 - 20 - 190 = 790 and y is 350 - 236 / 2 = 232. In the third the
  // right side would start at 1220, so it moves in to 1280 - 12 - 190 = 1078.
  const std::vector<Case> cases = {
      {"room on the left", QRect(1000, 300, 260, 100), 4, QRect(790, 232, 190, 236), true},
      {"near the left edge", QRect(20, 300, 200, 100), 4, QRect(240, 232, 190, 236), false},
      {"right of a wide tile, moved in", QRect(100, 300, 1100, 100), 2, QRect(1078, 276, 190, 148), false},
      {"near the top", QRect(1000, 0, 260, 40), 2, QRect(790, 12, 190, 148), true},
      {"near the bottom", QRect(1000, 760, 260, 40), 4, QRect(790, 552, 190, 236), true},
  };
  for (const Case& test : cases) {
    const DocCardMenuPlacement placement = DocCardMenuPlacement::beside(test.tile, window, test.rows);
    EXPECT_EQ(placement.menu, test.menu) << test.name;
    EXPECT_EQ(placement.onTheLeft, test.onTheLeft) << test.name;
  }
}

TEST(DocCardMenuPlacement, TheReviewMenuWithoutHeaderIsPlacedByItsAssumedHeight) {
  const QSize window(1280, 800);
  EXPECT_EQ(DocCardMenuPlacement::heightFor(2, false), 140);
  // The left side needs more than 12 left over: 222 - 210 = 12 goes right, 223 - 210 = 13 stays
  // left.
  const std::vector<std::tuple<const char*, QRect, QRect>> cases = {
      {"222 from the left edge: right side", QRect(222, 300, 200, 100), QRect(442, 280, 190, 140)},
      {"223 from it: left side", QRect(223, 300, 200, 100), QRect(13, 280, 190, 140)},
      {"right side moved in to end 12 from the edge", QRect(100, 300, 1100, 100), QRect(1078, 280, 190, 140)},
      {"near the top", QRect(600, 0, 200, 40), QRect(390, 12, 190, 140)},
      {"near the bottom", QRect(600, 770, 200, 30), QRect(390, 648, 190, 140)},
  };
  for (const auto& [name, tile, menu] : cases)
    EXPECT_EQ(DocCardMenuPlacement::beside(tile, window, 2, false).menu, menu) << name;
}

}  // namespace
