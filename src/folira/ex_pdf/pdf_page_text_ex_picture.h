#pragma once

#include "folira/ex_pdf/extension_page.h"

// A picture page has no text.
class PdfPageTextExPicture final : public PdfPageTextNone {
 public:
  using PdfPageTextNone::PdfPageTextNone;
};
