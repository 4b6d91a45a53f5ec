#pragma once

#include "folira/pdfium/page_info.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_page_text.h"

#include <QCoroTask>

#include <memory>

// A picture extension page of a document view: the picture file (an
// absolute path resolved by the caller, empty when none is stored) shown on
// a page of the stored size.
class ExPicturePage final : public PageInfo {
 public:
  ExPicturePage(QString imagePath, QString id, int pageNumber, double width, double height);

  const QString& imagePath() const { return _imagePath; }
  const QString& id() const { return _id; }
  int pageNumber() const { return _pageNumber; }
  double width() const override { return _width; }
  double height() const override { return _height; }
  // Raises std::logic_error: extension pages have no rotation.
  PdfPageRotation rotation() const override;
  // "ex:" + id.
  QString stablePageKey() const override;

  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() const;
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() const;

 private:
  QString _imagePath;
  QString _id;
  int _pageNumber;
  double _width;
  double _height;
};
