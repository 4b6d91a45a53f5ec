#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class PdfViewerImageHost;
class QPainter;

// The page images of one viewer: renders them at the scale the view needs,
// keeps them within the cache budget and paints them.
class PdfViewerPageImages {
 public:
  explicit PdfViewerPageImages(PdfViewerImageHost& host);
  // Cancels pending renders and releases every image.
  ~PdfViewerPageImages();

  PdfViewerPageImages(const PdfViewerPageImages&) = delete;
  PdfViewerPageImages& operator=(const PdfViewerPageImages&) = delete;

  // Paints in document coordinates (the caller has applied the view matrix);
  // never renders, decodes or waits.
  void _customPaint(QPainter& painter, QSizeF size);
  void _releaseAllImages();
  void _releaseAllDrawObjectImage();
  void _releaseAllPartialImages();
  void _cancelAllPendingRenderings();
  qint64 _debugImageCacheBytes() const;
  QCoro::Task<std::optional<QImage>> _renderImage(
      int pageNumber, QRectF regionInPageDefault, bool includeDrawObjects, double scale,
      std::shared_ptr<PdfPageRenderCancellationToken> cancellationToken = {},
      std::optional<bool> invertPdfPageColorsOverride = {});

 private:
  PdfViewerImageHost& _host;
};
