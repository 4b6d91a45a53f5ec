/*
 * Keeps up to one finished image and one waiting request per page, both keyed by page number. A
 * request starts a delay timer; its timeout runs a coroutine that renders the part visible by then
 * and swaps the result in for painting. The ticket's identity tells a replaced request from the
 * current one. Since the object can be destroyed while a coroutine is suspended, a life witness is
 * checked after each wait before members are touched.
 */
#include "folira/widgets/pdf_viewer_partial_images.h"

#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_viewer_image_host.h"
#include "folira/widgets/pdf_viewer_params.h"
#include "folira/widgets/device_pixel_region.h"
#include "folira/widgets/device_scaled_image.h"
#include "folira/widgets/drawable_rect.h"
#include "toolkit/async/detach.h"

#include <QPainter>

PdfViewerPartialImages::PdfViewerPartialImages(PdfViewerImageHost& host, PageRenderTickets& tickets,
                                               RegionRenderer renderRegion)
    : _host(host), _tickets(tickets), _renderRegion(std::move(renderRegion)) {}

// The viewer is going: no frame draws the images again, and the host is not
// asked for anything any more.
PdfViewerPartialImages::~PdfViewerPartialImages() {
  for (const auto& [pageNumber, pending] : _pendingPartialRequests) pending.ticket->cancel();
}

// Page numbers start at 1, and the result is in document coordinates. A page at top 800 and 800
// high, seen through a view from 1000 to 1400, gives the strip from 1000 to 1400.
std::optional<QRectF> PdfViewerPartialImages::visiblePartOf(int pageNumber) const {
  const PdfPageLayout* layout = _host.layout();
  if (!layout || pageNumber < 1 || pageNumber > int(layout->pageRects.size())) return std::nullopt;
  const QRectF part = layout->pageRects[size_t(pageNumber - 1)] & _host.visibleRect();
  if (!hasVisibleIntersection(part)) return std::nullopt;
  return part;
}

void PdfViewerPartialImages::request(int pageNumber, PageInfo& page, double pixelRatio) {
  const std::optional<QRectF> visible = visiblePartOf(pageNumber);
  // A strip of one device pixel or less is not worth an image: 0.5 wide at ratio 2 is exactly 1
  // pixel, so both the waiting request and the old image go.
  if (!visible || visible->width() * pixelRatio <= 1 || visible->height() * pixelRatio <= 1) {
    cancelPending(pageNumber);
    disposeDeferred(pageNumber);
    return;
  }
  const bool invertColors = _host.params().invertPdfPageColors;
  if (const auto committed = _partialImages.find(pageNumber); committed != _partialImages.end() &&
                                                              committed->second.rect == *visible &&
                                                              committed->second.scale == pixelRatio &&
                                                              committed->second.invertColors == invertColors)
    return;
  // The same request keeps its running timer. Restarting it on every paint would put the render
  // off for as long as frames are drawn, whereas a changed rectangle, ratio or inversion does
  // restart the delay.
  if (const auto pending = _pendingPartialRequests.find(pageNumber); pending != _pendingPartialRequests.end() &&
                                                                     pending->second.rect == *visible &&
                                                                     pending->second.scale == pixelRatio &&
                                                                     pending->second.invertColors == invertColors)
    return;
  cancelPending(pageNumber);
  auto* pdfPage = dynamic_cast<PdfPage*>(&page);
  // Only a PdfPage can supply a token that reaches the engine; for other pages the ticket alone
  // carries the cancellation.
  auto ticket = std::make_shared<PageRenderTicket>(pdfPage ? pdfPage->createCancellationToken() : nullptr);
  _tickets.add(pageNumber, ticket);
  Request pending{std::make_unique<QTimer>(), ticket, pixelRatio, *visible, invertColors};
  pending.timer->setSingleShot(true);
  // The lambda may hold a bare this because the map entry owns the timer: erasing the entry, or
  // destroying this object, ends the connection too.
  QObject::connect(pending.timer.get(), &QTimer::timeout, [this, pageNumber, ticket] {
    tk::detach(renderStep(pageNumber, ticket), QStringLiteral("partial page image"));
  });
  pending.timer->start(kRenderDelayMs);
  _pendingPartialRequests.insert_or_assign(pageNumber, std::move(pending));
}

// Comparing the ticket and not just the page number keeps an old coroutine from taking a newer
// request of the same page for its own.
bool PdfViewerPartialImages::isPending(int pageNumber, const std::shared_ptr<PageRenderTicket>& ticket) const {
  const auto pending = _pendingPartialRequests.find(pageNumber);
  return pending != _pendingPartialRequests.end() && pending->second.ticket == ticket;
}

// Leaves a newer request of the page in place, yet reports this ticket as finished in either case.
void PdfViewerPartialImages::forgetPending(int pageNumber, const std::shared_ptr<PageRenderTicket>& ticket) {
  if (isPending(pageNumber, ticket)) _pendingPartialRequests.erase(pageNumber);
  _tickets.finished(pageNumber, ticket);
}

bool PdfViewerPartialImages::stillWanted(const std::shared_ptr<PageRenderTicket>& ticket) const {
  return _host.isMounted() && !ticket->isCancelled();
}

QCoro::Task<void> PdfViewerPartialImages::renderStep(int pageNumber, std::shared_ptr<PageRenderTicket> ticket) {
  if (!isPending(pageNumber, ticket)) co_return;
  if (!stillWanted(ticket)) {
    forgetPending(pageNumber, ticket);
    co_return;
  }
  // Taken before the wait, as _life itself cannot be read once the object is gone.
  const tk::LifeGuard::Witness witness = _life.witness();
  std::optional<PdfImageWithScaleAndRect> result;
  try {
    QCoro::Task<std::optional<PdfImageWithScaleAndRect>> creating =
        createPartialImage(pageNumber, ticket, _pendingPartialRequests.at(pageNumber).scale);
    result = co_await creating;
  } catch (...) {
    if (witness) forgetPending(pageNumber, ticket);
    throw;
  }
  if (!witness) co_return;
  // An empty result still matters when an old image exists: that image is then dropped. With
  // neither a result nor an old image there is nothing to redraw.
  if (stillWanted(ticket) && isPending(pageNumber, ticket) && (result || _partialImages.contains(pageNumber))) {
    // The old image must be handed over before the new one is stored, or the assignment would
    // destroy it ahead of the next frame.
    disposeDeferred(pageNumber);
    if (result) _partialImages.insert_or_assign(pageNumber, std::move(*result));
    _host.scheduleViewerUpdate();
  }
  forgetPending(pageNumber, ticket);
}

QCoro::Task<std::optional<PdfImageWithScaleAndRect>> PdfViewerPartialImages::createPartialImage(
    int pageNumber, std::shared_ptr<PageRenderTicket> ticket, double scale) {
  // The visible part is worked out afresh, since the view may have moved since the request; only
  // the scale comes from the request.
  const std::optional<QRectF> visible = visiblePartOf(pageNumber);
  if (!visible) co_return std::nullopt;
  const PdfPageLayout& layout = *_host.layout();
  const QRectF pageRect = layout.pageRects[size_t(pageNumber - 1)];
  // Turns document coordinates into page default coordinates. With the page at left 100 and
  // kuotuLeft 20, a visible left edge of 150 becomes 30. The layout reference is used only before
  // the wait, so a layout replaced meanwhile does no harm here.
  const QRectF region =
      visible->translated(-(pageRect.left() + layout.kuotuLeft), -(pageRect.top() + layout.topForPage(pageNumber)));
  if (region.width() * scale <= 1 || region.height() * scale <= 1) co_return std::nullopt;
  // Records the rectangle and inversion really used, because request() compares against them to
  // decide whether the image still fits.
  PdfImageWithScaleAndRect partial{{}, scale, _host.params().invertPdfPageColors, *visible};
  const tk::LifeGuard::Witness witness = _life.witness();
  std::optional<QImage> image;
  if (canDrawRect(*visible) && canDrawRect(region)) {
    QCoro::Task<std::optional<QImage>> rendering = _renderRegion(pageNumber, region, scale, ticket->engineToken());
    image = co_await rendering;
  }
  if (!witness || !stillWanted(ticket)) co_return std::nullopt;
  // A render without a result is stored as a null image. Painting skips it, and request() finds a
  // matching entry and does not render the same view again on each frame.
  partial.regions.push_back({image.value_or(QImage()), *visible});
  co_return partial;
}

namespace {

bool isDrawableRegion(const PdfRegionImage& region) {
  return !region.image.isNull() && canDrawRect(QRectF(region.image.rect())) && canDrawRect(region.rect);
}

}  // namespace

void PdfViewerPartialImages::paint(QPainter& painter, int pageNumber) const {
  const auto partial = _partialImages.find(pageNumber);
  if (partial == _partialImages.end()) return;
  // When the image cannot be copied straight onto device pixels, it is drawn scaled into its
  // rectangle.
  for (const PdfRegionImage& region : partial->second.regions)
    if (isDrawableRegion(region) && !copyIfOnDevicePixels(painter, region.rect, region.image))
      painter.drawImage(region.rect, region.image, QRectF(region.image.rect()));
}

QRegion PdfViewerPartialImages::coveredDevicePixels(const QPainter& painter, int pageNumber) const {
  QRegion covered;
  const auto partial = _partialImages.find(pageNumber);
  if (partial == _partialImages.end()) return covered;
  // Applies the same test as paint(), so a region that is not drawn is not reported as covered.
  for (const PdfRegionImage& region : partial->second.regions)
    if (isDrawableRegion(region)) covered += wholeDevicePixelsIn(painter, region.rect);
  return covered;
}

void PdfViewerPartialImages::cancelPending(int pageNumber) {
  const auto pending = _pendingPartialRequests.find(pageNumber);
  if (pending == _pendingPartialRequests.end()) return;
  pending->second.ticket->cancel();
  // Has to come before the erase, which invalidates the iterator the ticket is read through.
  _tickets.finished(pageNumber, pending->second.ticket);
  _pendingPartialRequests.erase(pending);
}

void PdfViewerPartialImages::disposeDeferred(int pageNumber) {
  const auto partial = _partialImages.find(pageNumber);
  if (partial == _partialImages.end()) return;
  // A frame recorded with the image may still draw it once more.
  _host.afterNextFrame([kept = std::move(partial->second)] {});
  // The moved-from entry must go: has() would still report an image, and the loop in disposeAll()
  // ends only because each call removes one entry.
  _partialImages.erase(partial);
}

void PdfViewerPartialImages::disposeAll() {
  while (!_partialImages.empty()) disposeDeferred(_partialImages.begin()->first);
}

void PdfViewerPartialImages::releaseAll() {
  while (!_pendingPartialRequests.empty()) cancelPending(_pendingPartialRequests.begin()->first);
  disposeAll();
}

// Counts stored images only; those handed over to wait for the next frame are no longer included.
qint64 PdfViewerPartialImages::bytes() const {
  qint64 total = 0;
  for (const auto& [pageNumber, partial] : _partialImages) total += partial.getBytes();
  return total;
}
