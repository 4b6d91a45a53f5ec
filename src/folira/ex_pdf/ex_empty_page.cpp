#include "folira/ex_pdf/ex_empty_page.h"

#include "folira/ex_pdf/ex_empty_page_render_cancellation_token.h"
#include "folira/ex_pdf/pdf_page_text_ex_empty_page.h"

#include <stdexcept>

ExEmptyPage::ExEmptyPage(QString id, int pageNumber, double width, double height)
    : _id(std::move(id)), _pageNumber(pageNumber), _width(width), _height(height) {}

PdfPageRotation ExEmptyPage::rotation() const {
  throw std::logic_error("rotation is not implemented for blank extension pages");
}

QString ExEmptyPage::stablePageKey() const { return QStringLiteral("ex:") + _id; }

QCoro::Task<std::shared_ptr<PdfPageText>> ExEmptyPage::loadText() const {
  co_return std::make_shared<PdfPageTextExEmptyPage>(_pageNumber);
}

std::shared_ptr<PdfPageRenderCancellationToken> ExEmptyPage::createCancellationToken() const {
  return std::make_shared<ExEmptyPageRenderCancellationToken>();
}
