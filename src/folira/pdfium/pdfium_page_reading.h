#pragma once

#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_geometry.h"
#include "folira/pdfium/pdf_page_text_builder.h"

namespace pdfium {
struct Api;
struct Page;
}  // namespace pdfium

// What a page loaded in PDFium gives of itself: its geometry and its text.
// The text reader processes need nothing else of the package, and link
// only this and what it calls.
struct PdfiumPageReading {
  static PdfPageGeometry geometryOf(const pdfium::Api& api, pdfium::Page* page);
  // Of page `pageNumber` of its document; without the characters' boxes
  // when `wanted` turns the text down. Raises PdfException when PDFium
  // cannot load the page's text.
  static PdfPageTextBuilder::Result textOf(pdfium::Page* page, int pageNumber,
                                           const PdfPage::TextBoxesWanted& wanted);
};
