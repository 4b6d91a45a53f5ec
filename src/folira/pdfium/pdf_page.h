#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/pdfium/pdf_image.h"
#include "folira/pdfium/pdf_link.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_page_render_request.h"
#include "folira/pdfium/pdf_page_text.h"

#include <QCoroTask>

#include <functional>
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
  // Decides from a page's full text whether its character boxes are worth
  // reading. It may be asked on the PDF worker: it reads its argument and
  // plain data it owns, nothing else.
  using TextBoxesWanted = std::function<bool(const QString& fullText)>;
  // The text as loadText() gives it, but its fragments, which carry the
  // boxes, only when `wanted` accepts the full text (always without
  // `wanted`); otherwise the text has no fragments. Pages that read text
  // and boxes in one step keep this default: loadText().
  virtual QCoro::Task<std::shared_ptr<PdfPageText>> loadTextIf(TextBoxesWanted wanted) {
    (void)wanted;
    return loadText();
  }
  // Link annotations first, in annotation order, then web links found in the
  // page text.
  virtual QCoro::Task<std::vector<PdfLink>> loadLinks() = 0;
  virtual std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() = 0;
};
