#pragma once

#include "folira/pdfium/pdf_rect.h"

#include <vector>

namespace PdfRectsExt {

// The smallest rectangle containing all of them; NaN edges are ignored.
// Raises std::logic_error "No rects" when none has a usable edge.
PdfRect boundingRect(const std::vector<PdfRect>& rects);

}  // namespace PdfRectsExt
