#pragma once

#include "folira/pdfium/pdf_rect.h"

#include <array>
#include <optional>
#include <vector>

// Character boxes as floats, the precision PDFium measures them in: half
// the room of doubles, taken only when that loses nothing.
struct PdfFloatRects {
  using Rect = std::array<float, 4>;

  // None when a box does not round-trip through floats.
  static std::optional<std::vector<Rect>> of(const std::vector<PdfRect>& rects);
  static std::vector<PdfRect> expanded(const std::vector<Rect>& rects);
};
