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

}  // namespace
