#pragma once

#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/pdfium/pdf_render_priority.h"
#include "folira/widgets/device_scaled_image.h"
#include "folira/widgets/page_image_composition.h"
#include "folira/widgets/page_image_work_queue.h"
#include "folira/widgets/page_motion_images.h"
#include "folira/widgets/page_render_tickets.h"
#include "folira/widgets/pdf_image_with_scale.h"
#include "folira/widgets/pdf_viewer_partial_images.h"
#include "folira/widgets/pdf_viewer_source_images.h"
#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ExtensionPage;
class PageInfo;
class PdfPage;
class PdfViewerImageHost;
class QPainter;
class QRegion;

// The page images of one viewer: renders them at the scale the view needs,
// keeps them within the cache budget and paints them. Renders are queued,
// pages on screen first; work for a page that left the neighbourhood of the
// view, or that a newer scale replaced, is dropped before it reaches the
// engine.
class PdfViewerPageImages {
 public:
  static constexpr int kRerenderDelayMs = 50;

  explicit PdfViewerPageImages(PdfViewerImageHost& host);
  // Cancels pending renders and releases every image.
  ~PdfViewerPageImages();

  PdfViewerPageImages(const PdfViewerPageImages&) = delete;
  PdfViewerPageImages& operator=(const PdfViewerPageImages&) = delete;

  // Paints in document coordinates (the caller has applied the view matrix);
  // never renders, decodes or waits.
  void _customPaint(QPainter& painter, QSizeF size);
  // The device pixels on screen that _customPaint paints over opaquely,
  // under the same painter transform: what lies under them is not seen.
  QRegion _opaqueDevicePixels(const QPainter& painter) const;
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
  struct PaintFrame {
    QRectF cacheExtent;
    QRectF visible;
    double pixelRatio;
  };

  PaintFrame paintFrame() const;
  void paintPage(QPainter& painter, const PaintFrame& frame, int pageNumber, const QRectF& rect,
                 const std::shared_ptr<PageInfo>& page);
  bool paintMotionImage(QPainter& painter, const PaintFrame& frame, int pageNumber, const QRectF& rect,
                        const std::shared_ptr<PageInfo>& page);
  PageMotionImages::PaintPage motionImagePainter(const PaintFrame& frame, int pageNumber, const QRectF& rect,
                                                 const std::shared_ptr<PageInfo>& page);
  void paintShadow(QPainter& painter, const QRectF& rect) const;
  void paintUnderlays(QPainter& painter, int pageNumber, const QRectF& rect, const PageInfo& page) const;
  void paintBaseImage(QPainter& painter, int pageNumber, const QRectF& rect, const QRegion& hidden) const;
  void paintWholeBaseImage(QPainter& painter, int pageNumber, const QRectF& rect) const;
  bool paintsOpaquely(int pageNumber, const QRectF& rect) const;
  // But for the pages drawn from their motion images.
  void paintOverlays(QPainter& painter, const QRectF& cacheExtent, const std::set<int>& composed) const;
  void paintOverlaysOf(QPainter& painter, const QRectF& rect, const PageInfo& page) const;
  bool hasOverlays(const std::shared_ptr<PageInfo>& page) const;

  void requestPageImageCached(int pageNumber, const std::shared_ptr<PdfPage>& page, double scale,
                              PdfRenderPriority priority);
  void requestExPageImageCached(int pageNumber, const std::shared_ptr<ExtensionPage>& page, double scale,
                                PdfRenderPriority priority);
  void cachePageImage(int pageNumber, std::shared_ptr<PageInfo> page, double scale, PdfRenderPriority priority);
  QCoro::Task<void> renderPageImage(int pageNumber, std::shared_ptr<PdfPage> page, double scale, bool invertColors,
                                    std::shared_ptr<PageRenderTicket> ticket, PdfRenderPriority priority);
  QCoro::Task<void> makeExPageImage(int pageNumber, std::shared_ptr<ExtensionPage> page, double scale,
                                    bool invertColors, std::shared_ptr<PageRenderTicket> ticket);
  QCoro::Task<std::optional<QImage>> renderPdfRegion(std::shared_ptr<PdfPage> page, QRectF region, double scale,
                                                     bool invertColors,
                                                     std::shared_ptr<PdfPageRenderCancellationToken> token,
                                                     PdfRenderPriority priority);
  void storeFullPageImage(int pageNumber, PdfImageWithScale image);
  void cancelPendingRenderings(int pageNumber);
  void removeImagesIfCacheBytesExceedsLimit(std::vector<int> candidates, int currentPageNumber);
  void disposeTrackedImage(QImage image) const;

  PageImageMargins marginsInPixels(int pageNumber, double scale) const;
  bool isUpToDate(int pageNumber, double scale, bool invertColors) const;
  bool isStillWanted(const std::shared_ptr<PageRenderTicket>& ticket) const;

  PdfViewerImageHost& _host;
  std::map<int, PdfImageWithScale> _fullPageImages;
  std::map<int, PdfImageWithScale> _rawPageRenders;
  // Of the pages painted last.
  mutable std::map<int, DeviceScaledImage> _deviceImages;
  // The image a motion draws its pages from is composed once: its page
  // images are smoothed at once.
  bool _composingMotionImage = false;
  struct RerenderTimer {
    std::unique_ptr<QTimer> timer;
    double scale;
  };

  std::map<int, RerenderTimer> _pageRenderTimers;
  PageRenderTickets _renderTokens;
  PdfViewerSourceImages _sourceImages;
  PdfViewerPartialImages _partialImages;
  PageImageWorkQueue _work;
  PageMotionImages _motionImages;
  tk::LifeGuard _life;
};
