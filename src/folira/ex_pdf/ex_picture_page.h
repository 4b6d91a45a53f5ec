#pragma once

#include "folira/ex_pdf/extension_page.h"

// A picture extension page of a document view: the picture file (an
// absolute path resolved by the caller, empty when none is stored) shown on
// a page of the stored size.
class ExPicturePage final : public ExtensionPage {
 public:
  ExPicturePage(QString imagePath, QString id, int pageNumber, double width, double height);

  const QString& imagePath() const { return _imagePath; }

  QCoro::Task<std::shared_ptr<PdfPageText>> loadText() const;
  std::shared_ptr<PdfPageRenderCancellationToken> createCancellationToken() const;

 private:
  QString _imagePath;
};
