#include "folira/pdfium/pdf_rects_ext.h"

#include <limits>
#include <stdexcept>

namespace PdfRectsExt {

PdfRect boundingRect(const std::vector<PdfRect>& rects) {
  constexpr double infinity = std::numeric_limits<double>::infinity();
  PdfRect bounds{infinity, -infinity, -infinity, infinity};
  // Written as plain comparisons so that a NaN edge never replaces a value.
  for (const PdfRect& rect : rects) {
    if (rect.left < bounds.left) bounds.left = rect.left;
    if (rect.top > bounds.top) bounds.top = rect.top;
    if (rect.right > bounds.right) bounds.right = rect.right;
    if (rect.bottom < bounds.bottom) bounds.bottom = rect.bottom;
  }
  if (bounds.left == infinity) throw std::logic_error("No rects");
  return bounds;
}

}  // namespace PdfRectsExt
