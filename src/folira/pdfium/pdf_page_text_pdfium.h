#pragma once

#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdf_page_text_builder.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace pdfium {
struct Page;
}  // namespace pdfium

// A run of characters of a PdfPageTextPdfium, with a copy of its boxes.
class PdfPageTextFragmentPdfium final : public PdfPageTextFragment {
 public:
  PdfPageTextFragmentPdfium(std::weak_ptr<PdfPageText> pageText, int index, int length,
                            PdfRect bounds, std::vector<PdfRect> charRects);

  std::shared_ptr<PdfPageText> pageText() const override { return _pageText.lock(); }
  int index() const override { return _index; }
  int length() const override { return _length; }
  PdfRect bounds() const override { return _bounds; }
  const std::vector<PdfRect>& charRects() const override { return _charRects; }

 private:
  std::weak_ptr<PdfPageText> _pageText;
  int _index;
  int _length;
  PdfRect _bounds;
  std::vector<PdfRect> _charRects;
};

// The text of a PDF page, read fresh on every call (nothing is cached).
class PdfPageTextPdfium final : public PdfPageText {
 public:
  PdfPageTextPdfium(int pageNumber, QString fullText);

  int pageNumber() const override { return _pageNumber; }
  QString fullText() const override { return _fullText; }
  const std::vector<std::shared_ptr<PdfPageTextFragment>>& fragments() const override {
    return _fragments;
  }

  // The text of page `pageNumber` of an open document handle with its
  // fragments (without them when `wanted` refuses the text); the empty text
  // when the handle is 0 (a disposed document).
  static QCoro::Task<std::shared_ptr<PdfPageText>> _loadText(int pageNumber, uintptr_t document,
                                                             PdfPage::TextBoxesWanted wanted = {});
  // One worker job reading the page's raw text, then, when wanted, its
  // boxes and origins.
  static QCoro::Task<PdfPageTextBuilder::Result> _load(int pageNumber, uintptr_t document,
                                                       PdfPage::TextBoxesWanted wanted = {});
  // The same read as one worker job does, on the calling thread: for a
  // process of its own that owns PDFium alone. Raises PdfException when
  // PDFium cannot load the page.
  static PdfPageTextBuilder::Result readResult(uintptr_t document, int pageNumber,
                                               const PdfPage::TextBoxesWanted& wanted);
  // Builds the fragments of a worker result on the UI loop.
  static std::shared_ptr<PdfPageTextPdfium> fromResult(int pageNumber,
                                                       const PdfPageTextBuilder::Result& result);

 private:
  int _pageNumber;
  QString _fullText;
  std::vector<std::shared_ptr<PdfPageTextFragment>> _fragments;
};
