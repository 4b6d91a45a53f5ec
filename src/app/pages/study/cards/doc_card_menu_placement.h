#pragma once

#include <QRect>
#include <QSize>

// Where a card's menu opens beside its tile: to the left when there is
// room, else to the right, kept 12 pixels inside the window, centred on
// the tile's height as far as the window lets it.
struct DocCardMenuPlacement {
  static constexpr int menuWidth = 190;
  static constexpr int pointerWidth = 10;
  static constexpr int rowHeight = 44;
  static constexpr int margin = 12;

  QRect menu;
  bool onTheLeft = false;

  // The menu's height for its rows, with the header "卡片操作" or, as in
  // the review list, with the rows alone.
  static int heightFor(int rows, bool withHeader = true) { return rows * rowHeight + (withHeader ? 60 : 52); }
  static DocCardMenuPlacement beside(const QRect& tile, QSize window, int rows, bool withHeader = true);
};
