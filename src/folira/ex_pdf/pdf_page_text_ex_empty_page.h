#pragma once

#include "folira/pdfium/pdf_page_text.h"

// A blank page has no text.
class PdfPageTextExEmptyPage final : public PdfPageText {
 public:
  explicit PdfPageTextExEmptyPage(int pageNumber) : _pageNumber(pageNumber) {}

  int pageNumber() const override { return _pageNumber; }
  QString fullText() const override { return {}; }
  const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const override {
    return _fragments;
  }

 private:
  int _pageNumber;
  std::vector<std::shared_ptr<PdfPageTextFragment>> _fragments;
};
