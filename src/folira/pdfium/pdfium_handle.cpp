/*
 * Pairs the page and text page load calls with their close calls.
 */
#include "folira/pdfium/pdfium_handle.h"

#include "folira/pdfium/pdf_exception.h"

PdfiumHandle<pdfium::Page> loadPdfiumPage(const pdfium::Api& api, uintptr_t document, int pageNumber) {
  // Page numbers start at 1 and PDFium's indices at 0, so page 1 is loaded as index 0.
  PdfiumHandle<pdfium::Page> page(
      api.FPDF_LoadPage(fromAddress<pdfium::Document>(document), pageNumber - 1), api.FPDF_ClosePage);
  if (!page) throw PdfException(QStringLiteral("FPDF_LoadPage(%1) failed.").arg(pageNumber));
  return page;
}

PdfiumHandle<pdfium::TextPage> loadPdfiumTextPage(const pdfium::Api& api, pdfium::Page* page) {
  return PdfiumHandle<pdfium::TextPage>(api.FPDFText_LoadPage(page), api.FPDFText_ClosePage);
}
