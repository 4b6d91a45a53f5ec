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

  // The menu's height for its rows: two always, the others when shown.
  static int heightFor(int rows) { return rows * rowHeight + 60; }
  static DocCardMenuPlacement beside(const QRect& tile, QSize window, int rows);
};
