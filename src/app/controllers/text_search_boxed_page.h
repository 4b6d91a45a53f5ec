#pragma once

#include "folira/pdfium/pdf_float_rects.h"
#include "folira/pdfium/pdf_text_reader_pool.h"

#include <QString>

#include <memory>
#include <variant>
#include <vector>

// A page's text with its character boxes as the text readers gave it, kept
// for searching the unchanged file again without reading the page. The
// boxes take most of its room: they are kept as floats when that loses
// nothing (PDFium measures in floats), else as they came.
class TextSearchBoxedPage {
 public:
  using GivenPage = PdfTextReaderPool::GivenPage;

  static std::shared_ptr<const TextSearchBoxedPage> of(const GivenPage& page);

  // The page as it was given.
  GivenPage given() const;
  // What it holds, in UTF-16 units' worth of memory.
  qsizetype units() const;

 private:
  using CompactRect = PdfFloatRects::Rect;

  PdfPageGeometry _geometry;
  QString _fullText;
  std::vector<int> _fragments;
  std::variant<std::vector<CompactRect>, std::vector<PdfRect>> _rects;
};
