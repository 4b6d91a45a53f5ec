#include "folira/widgets/pdf_viewer_page_images.h"

#include "folira/widgets/pdf_viewer_image_host.h"

#include <QPainter>

PdfViewerPageImages::PdfViewerPageImages(PdfViewerImageHost& host) : _host(host) {}

PdfViewerPageImages::~PdfViewerPageImages() = default;

void PdfViewerPageImages::_customPaint(QPainter&, QSizeF) { (void)_host.isMounted(); }

void PdfViewerPageImages::_releaseAllImages() {}

void PdfViewerPageImages::_releaseAllDrawObjectImage() {}

void PdfViewerPageImages::_releaseAllPartialImages() {}

void PdfViewerPageImages::_cancelAllPendingRenderings() {}

qint64 PdfViewerPageImages::_debugImageCacheBytes() const { return 0; }

QCoro::Task<std::optional<QImage>> PdfViewerPageImages::_renderImage(
    int, QRectF, bool, double, std::shared_ptr<PdfPageRenderCancellationToken>, std::optional<bool>) {
  co_return std::nullopt;
}
