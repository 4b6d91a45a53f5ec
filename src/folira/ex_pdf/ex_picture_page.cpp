#include "folira/ex_pdf/ex_picture_page.h"

#include "folira/ex_pdf/ex_piture_page_render_cancellation_token_web.h"
#include "folira/ex_pdf/pdf_page_text_ex_picture.h"

#include <stdexcept>

ExPicturePage::ExPicturePage(QString imagePath, QString id, int pageNumber, double width,
                             double height)
    : _imagePath(std::move(imagePath)),
      _id(std::move(id)),
      _pageNumber(pageNumber),
      _width(width),
      _height(height) {}

PdfPageRotation ExPicturePage::rotation() const {
  throw std::logic_error("rotation is not implemented for picture extension pages");
}

QString ExPicturePage::stablePageKey() const { return QStringLiteral("ex:") + _id; }

QCoro::Task<std::shared_ptr<PdfPageText>> ExPicturePage::loadText() const {
  co_return std::make_shared<PdfPageTextExPicture>(_pageNumber);
}

std::shared_ptr<PdfPageRenderCancellationToken> ExPicturePage::createCancellationToken() const {
  return std::make_shared<ExPiturePageRenderCancellationTokenWeb>();
}
