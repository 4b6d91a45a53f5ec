/*
 * Converts boxes between doubles and floats, all or nothing: one coordinate that a float cannot
 * hold exactly rejects the whole list.
 */
#include "folira/pdfium/pdf_float_rects.h"

#include <algorithm>

namespace {

bool isFloat(double value) { return double(float(value)) == value || value != value; }

bool isFloat(const PdfRect& rect) {
  return isFloat(rect.left) && isFloat(rect.top) && isFloat(rect.right) && isFloat(rect.bottom);
}

}  // namespace

std::optional<std::vector<PdfFloatRects::Rect>> PdfFloatRects::of(const std::vector<PdfRect>& rects) {
  // An empty list passes and gives an empty vector, not nullopt.
  if (!std::all_of(rects.begin(), rects.end(), [](const PdfRect& rect) { return isFloat(rect); })) return std::nullopt;
  std::vector<Rect> floats;
  floats.reserve(rects.size());
  for (const PdfRect& rect : rects)
    floats.push_back({float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)});
  return floats;
}

std::vector<PdfRect> PdfFloatRects::expanded(const std::vector<Rect>& rects) {
  std::vector<PdfRect> expanded;
  expanded.reserve(rects.size());
  for (const Rect& rect : rects) expanded.push_back({rect[0], rect[1], rect[2], rect[3]});
  return expanded;
}
