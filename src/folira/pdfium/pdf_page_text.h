#pragma once

#include "folira/pdfium/pdf_page_text_fragment.h"

#include <QString>

#include <memory>
#include <vector>

// The text of one page with its fragments in text order.
class PdfPageText {
 public:
  virtual ~PdfPageText() = default;

  virtual int pageNumber() const = 0;
  virtual QString fullText() const = 0;
  virtual const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const = 0;
};
