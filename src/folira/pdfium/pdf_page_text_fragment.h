#pragma once

#include "folira/pdfium/pdf_rect.h"

#include <memory>
#include <vector>

class PdfPageText;

// A run of characters of one page text: the non-space characters of one
// line, or a single space. Fragments are compared by identity.
class PdfPageTextFragment {
 public:
  virtual ~PdfPageTextFragment() = default;

  // The owning text; empty once that text is gone.
  virtual std::shared_ptr<PdfPageText> pageText() const = 0;
  // Position of the first character in the full text.
  virtual int index() const = 0;
  virtual int length() const = 0;
  virtual PdfRect bounds() const = 0;
  // One box per character, in order.
  virtual const std::vector<PdfRect>& charRects() const = 0;
};
