#pragma once

#include "folira/widgets/page_render_tickets.h"
#include "folira/widgets/pdf_image_with_scale_and_rect.h"
#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class PageInfo;
class PdfViewerImageHost;
class QPainter;
class QRegion;

// The sharper images of the visible part of pages, rendered at exactly the
// display's pixels once the view has rested for 300 ms, one per page.
class PdfViewerPartialImages {
 public:
  static constexpr int kRenderDelayMs = 300;

  // Renders a region of a page (page default coordinates) at a scale
  // without draw objects.
  using RegionRenderer = std::function<QCoro::Task<std::optional<QImage>>(
      int pageNumber, QRectF region, double scale, std::shared_ptr<PdfPageRenderCancellationToken> token)>;

  PdfViewerPartialImages(PdfViewerImageHost& host, PageRenderTickets& tickets, RegionRenderer renderRegion);
  ~PdfViewerPartialImages();

  // From the paint pass, whenever the pixel ratio exceeds the page's scale.
  void request(int pageNumber, PageInfo& page, double pixelRatio);
  void paint(QPainter& painter, int pageNumber) const;
  // The device pixels paint() covers wholly, with the page's colours where
  // its images are opaque.
  QRegion coveredDevicePixels(const QPainter& painter, int pageNumber) const;
  bool has(int pageNumber) const { return _partialImages.contains(pageNumber); }
  // Calls off the page's waiting render.
  void cancelPending(int pageNumber);
  // Disposes the page's image after the next frame.
  void disposeDeferred(int pageNumber);
  // Disposes every image after the next frame; waiting renders go on.
  void disposeAll();
  // Calls off every waiting render and disposes every image.
  void releaseAll();
  qint64 bytes() const;
  size_t pendingCount() const { return _pendingPartialRequests.size(); }

 private:
  struct Request {
    std::unique_ptr<QTimer> timer;
    std::shared_ptr<PageRenderTicket> ticket;
    double scale = 0;
    QRectF rect;
    bool invertColors = false;
  };

  std::optional<QRectF> visiblePartOf(int pageNumber) const;
  bool isPending(int pageNumber, const std::shared_ptr<PageRenderTicket>& ticket) const;
  void forgetPending(int pageNumber, const std::shared_ptr<PageRenderTicket>& ticket);
  QCoro::Task<void> renderStep(int pageNumber, std::shared_ptr<PageRenderTicket> ticket);
  QCoro::Task<std::optional<PdfImageWithScaleAndRect>> createPartialImage(int pageNumber,
                                                                          std::shared_ptr<PageRenderTicket> ticket,
                                                                          double scale);
  bool stillWanted(const std::shared_ptr<PageRenderTicket>& ticket) const;

  PdfViewerImageHost& _host;
  PageRenderTickets& _tickets;
  RegionRenderer _renderRegion;
  std::map<int, PdfImageWithScaleAndRect> _partialImages;
  std::map<int, Request> _pendingPartialRequests;
  tk::LifeGuard _life;
};
