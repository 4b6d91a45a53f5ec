#pragma once

#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdf_rect.h"
#include "folira/pdfium/pdf_text_range.h"

#include <memory>
#include <vector>

// A selection within one page text; `bounds` holds one rectangle per
// selected line segment and is filled by the viewer's text overlay.
struct PdfTextRanges {
  std::shared_ptr<PdfPageText> pageText;
  std::vector<PdfTextRange> ranges;
  std::vector<PdfRect> bounds;

  static PdfTextRanges createEmpty(std::shared_ptr<PdfPageText> pageText) {
    return {std::move(pageText), {}, {}};
  }
  // For the text of a logical page, the logical page's own number.
  int pageNumber() const { return pageText->pageNumber(); }
  bool isNotEmpty() const { return !ranges.empty(); }
};
