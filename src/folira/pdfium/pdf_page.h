#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/pdfium/pdf_image.h"
#include "folira/pdfium/pdf_link.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_page_render_request.h"
#include "folira/pdfium/pdf_page_text.h"

#include <QCoroTask>

#include <memory>
#include <vector>

class PdfDocument;

// A page of a PDF document (or a logical page placing one). Its reading
// operations answer empty results once the document is disposed.
class PdfPage : public PageInfo {
 public:
  // The owning document; empty once it is gone.
  virtual std::shared_ptr<PdfDocument> document() const = 0;
  // 1-based position in the document (or the view, for logical pages).
  virtual int pageNumber() const = 0;
  // Origin of the page's visible area: the left and bottom of its bounding
  // box, 0 and 0 when PDFium reports none.
  virtual double visibleLeft() const = 0;
  virtual double visibleBottom() const = 0;

  // None when cancelled, disposed or failed; never raises for those.
  virtual QCoro::Task<std::shared_ptr<PdfImage>> render(PdfPageRenderRequest request) = 0;
  virtual QCoro::Task<std::shared_ptr<PdfPageText>> loadText() = 0;
  // Link annotations first, in annotation order, then web links found in the
  // page text.
  virtual QCoro::Task<std::vector<PdfLink>> loadLinks() = 0;
  virtual std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() = 0;
};
