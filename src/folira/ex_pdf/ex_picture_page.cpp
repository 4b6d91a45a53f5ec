/*
 * Keeps the picture's path beside the id, number and size held by the base, and answers text
 * requests with an empty text that carries the page number.
 */
#include "folira/ex_pdf/ex_picture_page.h"

#include "folira/ex_pdf/ex_piture_page_render_cancellation_token_web.h"
#include "folira/ex_pdf/pdf_page_text_ex_picture.h"

ExPicturePage::ExPicturePage(QString imagePath, QString id, int pageNumber, double width, double height)
    : ExtensionPage(std::move(id), pageNumber, width, height), _imagePath(std::move(imagePath)) {}

// Nothing is awaited, so the task is finished when it is returned.
QCoro::Task<std::shared_ptr<PdfPageText>> ExPicturePage::loadText() const {
  co_return std::make_shared<PdfPageTextExPicture>(pageNumber());
}

std::shared_ptr<PdfPageRenderCancellationToken> ExPicturePage::createCancellationToken() const {
  return std::make_shared<ExPiturePageRenderCancellationTokenWeb>();
}
