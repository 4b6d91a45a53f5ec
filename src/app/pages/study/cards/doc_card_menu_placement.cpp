/*
 * Computes the menu's rectangle in the tile's coordinates, without the pointer.
 */
#include "pages/study/cards/doc_card_menu_placement.h"

DocCardMenuPlacement DocCardMenuPlacement::beside(const QRect& tile, QSize window, int rows, bool withHeader) {
  const int height = heightFor(rows, withHeader);
  DocCardMenuPlacement placement;
  int left = 0;
  // Left needs a tile x of at least 223; at 300 the menu spans 90 to 280, leaving 20 for the
  // pointer and a gap.
  if (tile.x() - menuWidth - pointerWidth - 10 > margin) {
    placement.onTheLeft = true;
    left = tile.x() - menuWidth - 20;
  } else {
    left = tile.x() + tile.width() + 20;
    if (left + menuWidth > window.width() - margin) left = window.width() - menuWidth - margin;
  }
  int top = tile.y() + tile.height() / 2 - height / 2;
  if (top < margin) top = margin;
  // Comes last, so it wins in a window too short for both margins.
  if (top + height > window.height() - margin) top = window.height() - height - margin;
  placement.menu = QRect(left, top, menuWidth, height);
  return placement;
}
