/*
 * Answers a blank page's text request with an empty text that carries the page number, and makes a
 * separate cancellation token per call.
 */
#include "folira/ex_pdf/ex_empty_page.h"

#include "folira/ex_pdf/ex_empty_page_render_cancellation_token.h"
#include "folira/ex_pdf/pdf_page_text_ex_empty_page.h"

QCoro::Task<std::shared_ptr<PdfPageText>> ExEmptyPage::loadText() const {
  co_return std::make_shared<PdfPageTextExEmptyPage>(pageNumber());
}

std::shared_ptr<PdfPageRenderCancellationToken> ExEmptyPage::createCancellationToken() const {
  return std::make_shared<ExEmptyPageRenderCancellationToken>();
}
