#include "folira/pdfium/pdf_native_page_box.h"

#include <array>

PdfNativePageBox PdfNativePageBox::expandedBy(const PdfNativePage& margins, int quarterTurns) const {
  // How far each box side moves outward, in the order left, bottom, right,
  // top; a quarter turn shifts which displayed side lies over which box side.
  const std::array<double, 4> displayed = {margins.leftExpand, margins.bottomExpand,
                                           margins.rightExpand, margins.topExpand};
  const int turns = ((quarterTurns % 4) + 4) % 4;
  std::array<double, 4> moves{};
  for (int side = 0; side < 4; ++side) moves[(side + turns) % 4] = displayed[side];
  return {.left = left - moves[0],
          .bottom = bottom - moves[1],
          .right = right + moves[2],
          .top = top + moves[3]};
}
