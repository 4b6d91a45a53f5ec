#pragma once

#include "folira/ex_pdf/extension_page.h"

// A blank page has no text.
class PdfPageTextExEmptyPage final : public PdfPageTextNone {
 public:
  using PdfPageTextNone::PdfPageTextNone;
};
