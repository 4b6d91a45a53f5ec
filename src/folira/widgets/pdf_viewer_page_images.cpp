/*
 * Paints the pages of a viewer from cached images and starts the work that fills those caches. A
 * paint walks the layout's page rectangles: pages outside the cache extent lose their pending work
 * and may be evicted, the others draw what is cached and request what is missing or made for
 * another scale. Requests pass through a work queue to coroutines, which store their result by
 * page number and ask the host for an update. A ticket per request carries its cancellation, and
 * coroutines that use members after a wait first check a life guard witness, because the object
 * may be gone by then.
 */
#include "folira/widgets/pdf_viewer_page_images.h"

#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/ex_pdf/ex_picture_page.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/widgets/device_pixel_region.h"
#include "folira/widgets/drawable_rect.h"
#include "folira/widgets/paint_box_shadow.h"
#include "folira/widgets/pdf_draw_object_composer.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_page_render_scale.h"
#include "folira/widgets/pdf_viewer_image_host.h"
#include "folira/widgets/pdf_viewer_params.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

QColor blankColor(bool invertColors) { return invertColors ? Qt::black : Qt::white; }

// A page size below one pixel renders nothing worth keeping.
bool isFiniteAboveOne(double value) { return std::isfinite(value) && value > 1; }

// On a worker: a blank or picture page image with its margins. The picture
// is resized to the page's width at the scale; its colours are never
// inverted, only the margins follow the inversion.
QImage composeExPageImage(const QImage& picture, QSizeF pageSize, double scale, QColor color,
                          PageImageMargins margins) {
  QImage image;
  // A null picture stands for an empty page: makeExPageImage leaves it null for that kind, and the
  // whole sheet is filled with the colour.
  if (picture.isNull()) {
    image = createBlankImage(int(std::floor(pageSize.width() * scale)), int(std::floor(pageSize.height() * scale)),
                             color);
  } else {
    // The factor is output pixels per picture pixel. A picture 2000 pixels wide on a page 500 wide
    // at scale 2 gives 500 / 2000 * 2 = 0.5, so the result is 1000 pixels wide; the page's height
    // plays no part.
    const double factor = pageSize.width() / picture.width() * scale;
    image = factor == 1 ? picture : scaleImage(picture, factor);
  }
  return margins.needsComposition() ? expandImageHorizontally(image, color, margins) : image;
}

}  // namespace

// Members are built in the order of their declaration, so _renderTokens, declared before
// _partialImages, already exists when it is handed over. The partial images render through
// _renderImage with draw objects left out.
PdfViewerPageImages::PdfViewerPageImages(PdfViewerImageHost& host)
    : _host(host),
      _sourceImages([&host] { return host.studySetFolder(); }),
      _partialImages(host, _renderTokens,
                     [this](int pageNumber, QRectF region, double scale,
                            std::shared_ptr<PdfPageRenderCancellationToken> token) {
                       return _renderImage(pageNumber, region, false, scale, std::move(token));
                     }),
      _motionImages([&host] { return host.isInMotion(); }, [&host] { host.repaintPages(); }) {}

// The images themselves go with the members. _life is declared last and so destroyed first, which
// lets a coroutine still waiting find out from its witness that it must not touch the members.
PdfViewerPageImages::~PdfViewerPageImages() { _cancelAllPendingRenderings(); }

// The paint pass.

PdfViewerPageImages::PaintFrame PdfViewerPageImages::paintFrame() const {
  const QRectF visible = _host.visibleRect();
  const PdfViewerParams& params = _host.params();
  // The extent grows by this much on both sides: a visible width of 800 with a factor of 0.5 gives
  // dx 400 and an extent 1600 wide. The pixel ratio below is device pixels per document unit, 3
  // for a device ratio of 2 at zoom 1.5.
  const double dx = visible.width() * params.cacheExtentWidthFactor;
  const double dy = visible.height() * params.cacheExtentHeightFactor;
  return {visible.adjusted(-dx, -dy, dx, dy), visible, _host.devicePixelRatio() * _host.currentZoom()};
}

void PdfViewerPageImages::_customPaint(QPainter& painter, QSizeF) {
  const PdfPageLayout* layout = _host.layout();
  if (!layout) return;
  const PaintFrame frame = paintFrame();
  const bool moving = _motionImages.isMoving();
  if (!moving) _motionImages.rest(painter, frame.visible);
  painter.save();
  // A zoom gesture resamples the whole view every frame; smoothing it
  // costs several times more, and the view is painted smoothly at rest.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !_host.isScaling());
  // Pages outside the cache extent that still hold a full image; pages nearer the view are not
  // offered for eviction.
  std::vector<int> candidates;
  // Pages drawn from their motion image, which already contains their overlays; painting those
  // again would double translucent ones.
  std::set<int> composed;
  for (size_t index = 0; index < layout->pageRects.size(); ++index) {
    const int pageNumber = int(index) + 1;
    const QRectF& rect = layout->pageRects[index];
    if (!hasVisibleIntersection(rect & frame.cacheExtent)) {
      // The full image is kept for a quick return to the page. Only its unfinished work and its
      // device-scaled copy go at once.
      cancelPendingRenderings(pageNumber);
      _deviceImages.erase(pageNumber);
      if (_fullPageImages.contains(pageNumber)) candidates.push_back(pageNumber);
      continue;
    }
    const std::shared_ptr<PageInfo> page = _host.pageInfoForPageNumber(pageNumber);
    paintShadow(painter, rect);
    // When no motion image can be drawn the page falls through to the ordinary path below, so it
    // is painted in a moving frame too.
    if (moving && page && paintMotionImage(painter, frame, pageNumber, rect, page)) {
      composed.insert(pageNumber);
      continue;
    }
    paintPage(painter, frame, pageNumber, rect, page);
    // Motion images are prepared while the view rests, and only for pages on screen, not for the
    // rest of the cache extent.
    if (!moving && page && hasVisibleIntersection(rect & frame.visible))
      _motionImages.composeWhenIdle(pageNumber, rect, motionImagePainter(frame, pageNumber, rect, page));
  }
  const std::optional<int> current = _host.currentPageNumber();
  // Eviction measures distances from the current page, so without one it is left for a later
  // frame. Page numbers start at 1, which the index arithmetic there relies on.
  if (!candidates.empty() && current && *current > 0) removeImagesIfCacheBytesExceedsLimit(candidates, *current);
  painter.restore();
  // Overlays come after the pages, so one that reaches beyond its own page is not covered by a
  // neighbour painted later.
  paintOverlays(painter, frame.cacheExtent, composed);
}

// The page as the frame at rest painted it, with its overlays, composed
// once per motion.
bool PdfViewerPageImages::paintMotionImage(QPainter& painter, const PaintFrame& frame, int pageNumber,
                                           const QRectF& rect, const std::shared_ptr<PageInfo>& page) {
  return _motionImages.draw(painter, pageNumber, rect, motionImagePainter(frame, pageNumber, rect, page));
}

PageMotionImages::PaintPage PdfViewerPageImages::motionImagePainter(const PaintFrame& frame, int pageNumber,
                                                                    const QRectF& rect,
                                                                    const std::shared_ptr<PageInfo>& page) {
  // Frame, rectangle and page are captured by value, because the closure given to composeWhenIdle
  // may run after this paint pass has returned. The page's shared pointer keeps it alive until
  // then.
  return [this, frame, pageNumber, rect, page](QPainter& canvas) {
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The flag reaches paintWholeBaseImage through a member because paintPage lies between them.
    // It has to be cleared again, or ordinary frames would also ask for smoothing at once.
    _composingMotionImage = true;
    paintPage(canvas, frame, pageNumber, rect, page);
    _composingMotionImage = false;
    // hasOverlays also establishes that the overlay painters are set, which paintOverlaysOf needs
    // before it dereferences them.
    if (hasOverlays(page)) paintOverlaysOf(canvas, rect, *page);
  };
}

// Without its shadow, which lies outside it.
void PdfViewerPageImages::paintPage(QPainter& painter, const PaintFrame& frame, int pageNumber, const QRectF& rect,
                                    const std::shared_ptr<PageInfo>& page) {
  // The order of the calls is the stacking order: underlays, base image, partial image, links.
  // Images missing or made for another scale are only requested here; this frame makes do with
  // what is cached.
  const PdfViewerParams& params = _host.params();
  if (page && params.pageUnderlayPainters) paintUnderlays(painter, pageNumber, rect, *page);
  const auto exPage = std::dynamic_pointer_cast<ExtensionPage>(page);
  const auto pdfPage = exPage ? nullptr : std::dynamic_pointer_cast<PdfPage>(page);
  // The scale the full page image should have. It may be lower than the pixel ratio of the screen,
  // and the partial image then supplies the missing sharpness.
  const double scale = exPage    ? exPageRenderScale(*page, rect, frame.pixelRatio, params, _host.controller())
                       : pdfPage ? pdfPageRenderScale(*page, params, _host.controller())
                                 : 0;
  const bool onScreen = hasVisibleIntersection(rect & frame.visible);
  // With a full page image at scale 2 and a screen needing 4 device pixels per unit, the base
  // image would look soft, so a partial image at 4 is requested. At equal scales it would add
  // nothing.
  const bool wantsPartial = (exPage || pdfPage) && frame.pixelRatio > scale;
  if (wantsPartial) _partialImages.request(pageNumber, *page, frame.pixelRatio);
  // A PDF page's partial image shows only while the page is on screen.
  const bool showsPartial = wantsPartial && (exPage || onScreen);
  // The region stays empty for a page that may be transparent or has no partial image to show, and
  // the base image is then painted whole.
  const QRegion hidden = showsPartial && paintsOpaquely(pageNumber, rect)
                             ? _partialImages.coveredDevicePixels(painter, pageNumber)
                             : QRegion();
  paintBaseImage(painter, pageNumber, rect, hidden);
  // Without page information only the white sheet or an image cached earlier is painted; there is
  // nothing to render from.
  if (!exPage && !pdfPage) return;
  const PdfRenderPriority priority = onScreen ? PdfRenderPriority::visible : PdfRenderPriority::nearby;
  const auto image = _fullPageImages.find(pageNumber);
  // Inversion counts here as well as scale, because a blank page's sheet and a picture's margins
  // are filled with the blank colour.
  if (exPage) {
    if (image == _fullPageImages.end() || !image->second.isMadeFor(scale, params.invertPdfPageColors))
      requestExPageImageCached(pageNumber, exPage, scale, priority);
  } else if (image == _fullPageImages.end() || image->second.scale != scale) {
    requestPageImageCached(pageNumber, pdfPage, scale, priority);
  }
  if (showsPartial) _partialImages.paint(painter, pageNumber);
  if (pdfPage && onScreen) _host.paintPageLinks(painter, rect, pdfPage);
}

// Pages other than pictures, which may be transparent, are painted over
// every pixel: white until their image comes, then their opaque image.
bool PdfViewerPageImages::paintsOpaquely(int pageNumber, const QRectF& rect) const {
  if (std::dynamic_pointer_cast<ExPicturePage>(_host.pageInfoForPageNumber(pageNumber))) return false;
  const auto image = _fullPageImages.find(pageNumber);
  // This mirrors paintWholeBaseImage, which paints white without an image but returns without
  // painting when canDrawRect refuses either rectangle. The two must agree, or content under an
  // unpainted page would be left out.
  return image == _fullPageImages.end() || (canDrawRect(QRectF(image->second.image.rect())) && canDrawRect(rect));
}

QRegion PdfViewerPageImages::_opaqueDevicePixels(const QPainter& painter) const {
  QRegion opaque;
  const PdfPageLayout* layout = _host.layout();
  if (!layout) return opaque;
  const QRectF visible = _host.visibleRect();
  for (size_t index = 0; index < layout->pageRects.size(); ++index) {
    // Cut to the view first, then reduced to whole device pixels: a pixel crossed by a page edge
    // is only partly covered, so what lies under it still shows.
    const QRectF shown = layout->pageRects[index] & visible;
    if (hasVisibleIntersection(shown) && paintsOpaquely(int(index) + 1, layout->pageRects[index]))
      opaque += wholeDevicePixelsIn(painter, shown);
  }
  return opaque;
}

void PdfViewerPageImages::paintShadow(QPainter& painter, const QRectF& rect) const {
  const std::optional<PdfBoxShadow>& shadow = _host.params().pageShadow;
  if (!shadow) return;
  // The spread widens the moved rectangle on each side. A page from 0 to 100 with an offset of 2
  // and a spread of 3 gets a shadow rectangle from -1 to 105, before the blur.
  const double spread = shadow->spreadRadius;
  // The page is painted opaquely over its shadow.
  paintBoxShadow(painter, rect.translated(shadow->offset).adjusted(-spread, -spread, spread, spread), shadow->color,
                 shadow->blurRadius, rect);
}

// A page painted opaquely hides its underlays but for the device pixels its
// edges cut: only those are painted, instead of the whole page under it
// every frame, a good part of a frame at a high pixel ratio.
void PdfViewerPageImages::paintUnderlays(QPainter& painter, int pageNumber, const QRectF& rect,
                                         const PageInfo& page) const {
  const QRect hidden = paintsOpaquely(pageNumber, rect) ? wholeDevicePixelsIn(painter, rect) : QRect();
  painter.save();
  // toAlignedRect rounds outwards, so the pixels cut by the page's edges stay in the clip once the
  // hidden ones are taken out. With nothing hidden, no clip is set and the underlays are painted
  // in full.
  if (!hidden.isEmpty())
    clipToDevicePixels(painter, QRegion(painter.deviceTransform().mapRect(rect).toAlignedRect()) - hidden);
  for (const PdfPagePainter& underlay : *_host.params().pageUnderlayPainters) underlay(painter, rect, page);
  painter.restore();
}

// The base image is left out where the partial image paints over it.
void PdfViewerPageImages::paintBaseImage(QPainter& painter, int pageNumber, const QRectF& rect,
                                         const QRegion& hidden) const {
  if (hidden.isEmpty()) {
    paintWholeBaseImage(painter, pageNumber, rect);
    return;
  }
  // Worked out in device pixels, like the hidden region, and limited to the view, so parts of the
  // page off screen are not painted in this case.
  const QRegion shown = QRegion(painter.deviceTransform().mapRect(rect & _host.visibleRect()).toAlignedRect()) - hidden;
  // The image is drawn once per rectangle of the region, clipped to it. A hidden area in the
  // middle of the page leaves four: above, left, right and below.
  for (const QRect& part : shown) {
    painter.save();
    clipToDevicePixels(painter, part);
    paintWholeBaseImage(painter, pageNumber, rect);
    painter.restore();
  }
}

void PdfViewerPageImages::paintWholeBaseImage(QPainter& painter, int pageNumber, const QRectF& rect) const {
  const auto image = _fullPageImages.find(pageNumber);
  if (image == _fullPageImages.end()) {
    // The device-scaled copy was made from an image that is gone, so it must not survive until the
    // next one arrives.
    _deviceImages.erase(pageNumber);
    painter.fillRect(rect, Qt::white);
    return;
  }
  const QRectF source(image->second.image.rect());
  if (!canDrawRect(source) || !canDrawRect(rect)) return;
  // try_emplace builds the entry only when the page has none, so an existing one keeps its state
  // between frames. The map is mutable because this const paint path fills it.
  _deviceImages.try_emplace(pageNumber, [&host = _host] { host.repaintPages(); })
      .first->second.draw(painter, rect, image->second.image,
                          _composingMotionImage ? DeviceScaledImage::Smoothing::now
                                                : DeviceScaledImage::Smoothing::mayFollow);
}

void PdfViewerPageImages::paintOverlays(QPainter& painter, const QRectF& cacheExtent,
                                        const std::set<int>& composed) const {
  const PdfPageLayout* layout = _host.layout();
  if (!_host.params().pageOverlayPainters || !layout) return;
  const auto paintOver = [&](size_t index, const PageInfo& page) {
    const QRectF& rect = layout->pageRects[index];
    if (!hasVisibleIntersection(rect & cacheExtent) || composed.contains(int(index) + 1)) return;
    paintOverlaysOf(painter, rect, page);
  };
  // Holds one entry per page rectangle, null ones included, so that a position in it is also the
  // layout index. The second pass relies on this to get an extension page's rectangle.
  std::vector<std::shared_ptr<PageInfo>> pages;
  for (size_t index = 0; index < layout->pageRects.size(); ++index) {
    pages.push_back(_host.pageInfoForPageNumber(int(index) + 1));
    if (std::dynamic_pointer_cast<PdfPage>(pages.back())) paintOver(index, *pages.back());
  }
  if (!layout->exPages) return;
  // Extension pages follow in the order of exPages, after the PDF pages, so their overlays lie on
  // top. One that is not found among the pages in view order is skipped.
  for (const std::shared_ptr<PageInfo>& exPage : *layout->exPages) {
    const auto found = std::find(pages.begin(), pages.end(), exPage);
    if (found != pages.end()) paintOver(size_t(found - pages.begin()), *exPage);
  }
}

void PdfViewerPageImages::paintOverlaysOf(QPainter& painter, const QRectF& rect, const PageInfo& page) const {
  for (const PdfPagePainter& overlay : *_host.params().pageOverlayPainters) overlay(painter, rect, page);
}

// PDF pages and the extension pages of the layout carry overlays.
bool PdfViewerPageImages::hasOverlays(const std::shared_ptr<PageInfo>& page) const {
  const PdfPageLayout* layout = _host.layout();
  if (!_host.params().pageOverlayPainters || !layout) return false;
  if (std::dynamic_pointer_cast<PdfPage>(page)) return true;
  return layout->exPages && std::find(layout->exPages->begin(), layout->exPages->end(), page) != layout->exPages->end();
}

// Requests.

void PdfViewerPageImages::requestPageImageCached(int pageNumber, const std::shared_ptr<PdfPage>& page, double scale,
                                                 PdfRenderPriority priority) {
  // An image needs at least one pixel each way: a page 600 wide at scale 0.001 would be 0.6 pixels
  // wide, so nothing is requested.
  if (page->width() * scale < 1 || page->height() * scale < 1) return;
  const auto image = _fullPageImages.find(pageNumber);
  // Waiting pays only while an image in the right colours can stand in. A first image, or one
  // after a change of inversion, is therefore queued without delay.
  if (image == _fullPageImages.end() || image->second.invertColors != _host.params().invertPdfPageColors) {
    cachePageImage(pageNumber, page, scale, priority);
    return;
  }
  // While the zoom keeps changing the old image stays, stretched, and one
  // render follows the last change; repaints asking for the same scale
  // leave the waiting render where it is.
  if (const auto waiting = _pageRenderTimers.find(pageNumber);
      waiting != _pageRenderTimers.end() && waiting->second.scale == scale)
    return;
  // Dropping the old timer restarts the wait for the new scale. If scales 1.1, 1.2 and 1.3 are
  // asked for 20 ms apart, the first two timers go before their 50 ms are over and only 1.3 is
  // rendered.
  _pageRenderTimers.erase(pageNumber);
  if (!_host.isMounted()) return;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &QTimer::timeout, [this, pageNumber, page, scale, priority] {
    // The timer is still signalling: it goes once the signal is done.
    _pageRenderTimers.at(pageNumber).timer.release()->deleteLater();
    // The captured values stay usable after this, since they belong to the connection of the timer
    // released above, which lives until its deferred deletion.
    _pageRenderTimers.erase(pageNumber);
    cachePageImage(pageNumber, page, scale, priority);
  });
  timer->start(kRerenderDelayMs);
  _pageRenderTimers[pageNumber] = {std::move(timer), scale};
}

// Extension pages get no delay after a change of scale; they go straight to the queue.
void PdfViewerPageImages::requestExPageImageCached(int pageNumber, const std::shared_ptr<ExtensionPage>& page,
                                                   double scale, PdfRenderPriority priority) {
  if (page->width() * scale < 1 || page->height() * scale < 1) return;
  cachePageImage(pageNumber, page, scale, priority);
}

void PdfViewerPageImages::cachePageImage(int pageNumber, std::shared_ptr<PageInfo> page, double scale,
                                         PdfRenderPriority priority) {
  if (!_host.isMounted()) return;
  const bool invertColors = _host.params().invertPdfPageColors;
  const PageImageWorkQueue::Target target{scale, invertColors};
  // Repaints ask for the same image again and again until it arrives. A request is dropped here if
  // the image is already stored, or if the same target is scheduled at the same priority.
  if (isUpToDate(pageNumber, scale, invertColors) || _work.isScheduled(pageNumber, target, priority)) return;
  const auto pdfPage = std::dynamic_pointer_cast<PdfPage>(page);
  // Only PDF pages are rendered by the engine, so an extension page's ticket has no engine token.
  auto ticket = std::make_shared<PageRenderTicket>(pdfPage ? pdfPage->createCancellationToken() : nullptr);
  _renderTokens.add(pageNumber, ticket);
  PageImageWorkQueue::Work work;
  if (pdfPage) {
    // The closure's copy of the shared pointer keeps the page alive while the work is queued. The
    // coroutine takes its arguments by value, so after a suspension it no longer depends on the
    // closure.
    work = [=, this] { return renderPageImage(pageNumber, pdfPage, scale, invertColors, ticket, priority); };
  } else {
    work = [=, this, exPage = std::dynamic_pointer_cast<ExtensionPage>(page)] {
      return makeExPageImage(pageNumber, exPage, scale, invertColors, ticket);
    };
  }
  // The queue hands back the ticket of work this request replaced. It is signed off here, as that
  // work's own coroutine is no longer there to do it.
  if (const auto replaced = _work.enqueue(pageNumber, priority, target, ticket, std::move(work)))
    _renderTokens.finished(pageNumber, replaced);
}

bool PdfViewerPageImages::isUpToDate(int pageNumber, double scale, bool invertColors) const {
  const auto image = _fullPageImages.find(pageNumber);
  return image != _fullPageImages.end() && image->second.isMadeFor(scale, invertColors);
}

bool PdfViewerPageImages::isStillWanted(const std::shared_ptr<PageRenderTicket>& ticket) const {
  return _host.isMounted() && !ticket->isCancelled();
}

PageImageMargins PdfViewerPageImages::marginsInPixels(int pageNumber, double scale) const {
  // Layout margins are in document units: a kuotuLeft of 20 at scale 1.5 becomes 30 pixels.
  // Without a layout the margins are the default ones.
  const PdfPageLayout* layout = _host.layout();
  if (!layout) return {};
  return {layout->kuotuLeft * scale, layout->kuotuRight * scale, layout->topForPage(pageNumber) * scale,
          layout->bottomForPage(pageNumber) * scale};
}

// Making page images.

QCoro::Task<void> PdfViewerPageImages::renderPageImage(int pageNumber, std::shared_ptr<PdfPage> page, double scale,
                                                       bool invertColors, std::shared_ptr<PageRenderTicket> ticket,
                                                       PdfRenderPriority priority) {
  // Taken before the first wait. After each co_await below the witness is tested before the
  // ticket, because isStillWanted already reads members.
  const tk::LifeGuard::Witness witness = _life.witness();
  const auto finish = [&] {
    if (witness) _renderTokens.finished(pageNumber, ticket);
  };
  // Time may have passed in the queue, so the request is checked again: its page may have left the
  // neighbourhood, or the image may have been stored meanwhile.
  if (!isStillWanted(ticket) || isUpToDate(pageNumber, scale, invertColors)) co_return finish();
  const PageImageMargins margins = marginsInPixels(pageNumber, scale);
  QImage plain;
  bool fromRawRender = false;
  // A raw render is the page without margins. If it fits the scale and inversion, a full image can
  // be composed from it again without asking the engine.
  if (const auto raw = _rawPageRenders.find(pageNumber);
      raw != _rawPageRenders.end() && raw->second.isMadeFor(scale, invertColors)) {
    plain = raw->second.image;
    fromRawRender = true;
  } else {
    if (raw != _rawPageRenders.end()) {
      disposeTrackedImage(std::move(raw->second.image));
      _rawPageRenders.erase(raw);
    }
    const QRectF whole(0, 0, page->width(), page->height());
    QCoro::Task<std::optional<QImage>> rendering =
        renderPdfRegion(page, whole, scale, invertColors, ticket->engineToken(), priority);
    std::optional<QImage> rendered = co_await rendering;
    if (!witness) co_return;
    if (!rendered || !isStillWanted(ticket)) co_return finish();
    plain = std::move(*rendered);
    // Kept only for pages with margins, since otherwise the plain image is itself the page image.
    // It shares its pixels with plain, as QImage copies on write.
    if (margins.needsComposition()) _rawPageRenders[pageNumber] = {plain, scale, invertColors};
  }
  QImage shown = plain;
  if (margins.needsComposition()) {
    QFuture<QImage> composing = QtConcurrent::run(expandImageHorizontally, plain, blankColor(invertColors), margins);
    shown = co_await composing;
    if (!witness) co_return;
    // Cancelled during composition: the result is dropped, but the raw render stays for a later
    // request.
    if (!isStillWanted(ticket)) co_return finish();
  } else if (fromRawRender) {
    // The page lost its margins: the plain render is the page image now.
    _rawPageRenders.erase(pageNumber);
  }
  storeFullPageImage(pageNumber, {std::move(shown), scale, invertColors});
  finish();
}

QCoro::Task<void> PdfViewerPageImages::makeExPageImage(int pageNumber, std::shared_ptr<ExtensionPage> page,
                                                       double scale, bool invertColors,
                                                       std::shared_ptr<PageRenderTicket> ticket) {
  const tk::LifeGuard::Witness witness = _life.witness();
  const auto finish = [&] {
    if (witness) _renderTokens.finished(pageNumber, ticket);
  };
  if (!isStillWanted(ticket) || isUpToDate(pageNumber, scale, invertColors)) co_return finish();
  QImage picture;
  if (const auto picturePage = std::dynamic_pointer_cast<ExPicturePage>(page)) {
    QCoro::Task<std::optional<QImage>> loading = _sourceImages.picture(picturePage->imagePath(), pageNumber);
    std::optional<QImage> loaded = co_await loading;
    if (!witness) co_return;
    if (!loaded || !isStillWanted(ticket)) co_return finish();
    picture = std::move(*loaded);
  } else if (!std::dynamic_pointer_cast<ExEmptyPage>(page)) {
    // A kind of extension page other than picture or empty has no image; its ticket is signed off
    // and the page stays white.
    co_return finish();
  }
  // Page size and margins are read here, before the worker starts, and passed as copies, so the
  // worker touches neither the page nor the layout.
  QFuture<QImage> composing = QtConcurrent::run(composeExPageImage, picture, page->size(), scale,
                                                blankColor(invertColors), marginsInPixels(pageNumber, scale));
  QImage image = co_await composing;
  if (!witness) co_return;
  if (isStillWanted(ticket)) storeFullPageImage(pageNumber, {std::move(image), scale, invertColors});
  finish();
}

void PdfViewerPageImages::storeFullPageImage(int pageNumber, PdfImageWithScale image) {
  if (const auto previous = _fullPageImages.find(pageNumber); previous != _fullPageImages.end())
    disposeTrackedImage(std::move(previous->second.image));
  // The update lets the next paint find the new image. The old one was handed on above first,
  // since this assignment overwrites its entry.
  _fullPageImages[pageNumber] = std::move(image);
  _host.scheduleViewerUpdate();
}

QCoro::Task<std::optional<QImage>> PdfViewerPageImages::renderPdfRegion(
    std::shared_ptr<PdfPage> page, QRectF region, double scale, bool invertColors,
    std::shared_ptr<PdfPageRenderCancellationToken> token, PdfRenderPriority priority) {
  // Uses no member of the class, so it needs no witness of its own; its callers check theirs
  // afterwards. The region is in page units and cut from the full page at the scale: a left edge
  // of 10.3 at scale 2 gives x 20, since int() drops the fraction.
  const double width = region.width() * scale;
  const double height = region.height() * scale;
  QCoro::Task<std::shared_ptr<PdfImage>> rendering = page->render({.fullHeight = page->height() * scale,
                                                                    .fullWidth = page->width() * scale,
                                                                    .x = int(region.left() * scale),
                                                                    .y = int(region.top() * scale),
                                                                    .width = int(width),
                                                                    .height = int(height),
                                                                    .cancellationToken = std::move(token),
                                                                    .priority = priority});
  const std::shared_ptr<PdfImage> rendered = co_await rendering;
  if (!rendered) co_return std::nullopt;
  std::optional<QImage> image;
  try {
    QCoro::Task<QImage> converting = rendered->createImage(invertColors);
    image = co_await converting;
  } catch (...) {
    // The engine's image is disposed on both ways out, also when the conversion throws.
    rendered->dispose();
    throw;
  }
  rendered->dispose();
  co_return image;
}

// Region renders.

QCoro::Task<std::optional<QImage>> PdfViewerPageImages::_renderImage(
    int pageNumber, QRectF regionInPageDefault, bool includeDrawObjects, double scale,
    std::shared_ptr<PdfPageRenderCancellationToken> cancellationToken,
    std::optional<bool> invertPdfPageColorsOverride) {
  const bool invertColors = invertPdfPageColorsOverride.value_or(_host.params().invertPdfPageColors);
  const std::shared_ptr<PageInfo> page = _host.pageInfoForPageNumber(pageNumber);
  if (!page) co_return std::nullopt;
  // Refers to the by-value parameter, which lives in the coroutine frame, so it stays valid across
  // the waits below.
  const QRectF& region = regionInPageDefault;
  const double width = region.width() * scale;
  const double height = region.height() * scale;
  // A region 0.5 wide at scale 2 makes exactly one pixel and is refused, as are sizes that are
  // infinite or not a number.
  if (!isFiniteAboveOne(width) || !isFiniteAboveOne(height)) co_return std::nullopt;
  const tk::LifeGuard::Witness witness = _life.witness();
  const auto blank = [&] {
    return createBlankImage(int(std::floor(width)), int(std::floor(height)), blankColor(invertColors));
  };
  std::optional<QImage> image;
  // A region wholly left or right of the page lies in its margins, where there is nothing to load
  // or render.
  if (region.right() <= 0 || region.left() >= page->width()) {
    image = blank();
  } else if (const auto picturePage = std::dynamic_pointer_cast<ExPicturePage>(page)) {
    QCoro::Task<std::optional<QImage>> loading = _sourceImages.picture(picturePage->imagePath(), pageNumber);
    const std::optional<QImage> picture = co_await loading;
    if (!witness || !picture) co_return std::nullopt;
    // The third argument is page units per picture pixel: 0.25 for a picture 2000 pixels wide on a
    // page 500 wide.
    image = clipImage(*picture, region, page->width() / picture->width(), scale);
  } else if (std::dynamic_pointer_cast<ExEmptyPage>(page)) {
    image = blank();
  } else if (const auto pdfPage = std::dynamic_pointer_cast<PdfPage>(page)) {
    QCoro::Task<std::optional<QImage>> rendering = renderPdfRegion(pdfPage, region, scale, invertColors,
                                                                   std::move(cancellationToken),
                                                                   PdfRenderPriority::visible);
    image = co_await rendering;
    // The finished image does not depend on this object and can still be returned; the host's
    // settings read below can no longer be reached.
    if (!witness) co_return image;
  }
  if (!image || !includeDrawObjects || !_host.params().pageDrawObjectProvider) co_return image;
  const auto objects = _host.params().pageDrawObjectProvider(*page);
  // The loader is copied out of the settings, so the call does not depend on them staying
  // unchanged during the wait.
  if (const auto loader = _host.params().drawObjectLoader) {
    QCoro::Task<void> loading = loader(objects, region);
    co_await loading;
    if (!witness) co_return image;
  }
  // The settings are fetched again after the wait rather than held by reference across it.
  const PdfViewerParams& params = _host.params();
  DrawObjectPainter paintOthers;
  if (params.drawObjectPainter) {
    paintOthers = [&](QPainter& canvas, const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& others) {
      params.drawObjectPainter(canvas, *page, region, scale, others);
    };
  }
  co_return composeDrawObjects(*image, objects, region, scale, params.darkMode, paintOthers);
}

// Cancellation, eviction and release.

// A page that left the neighbourhood of the view also loses its delayed
// re-render, which would otherwise render it out there.
void PdfViewerPageImages::cancelPendingRenderings(int pageNumber) {
  _pageRenderTimers.erase(pageNumber);
  _renderTokens.cancelPage(pageNumber);
  _partialImages.cancelPending(pageNumber);
}

void PdfViewerPageImages::_cancelAllPendingRenderings() {
  _renderTokens.cancelAll();
  _pageRenderTimers.clear();
}

void PdfViewerPageImages::removeImagesIfCacheBytesExceedsLimit(std::vector<int> candidates, int currentPageNumber) {
  const PdfPageLayout* layout = _host.layout();
  // The current page may lie beyond a layout that has become shorter. The lower bound is the
  // caller's duty: it passes only numbers above 0.
  if (!layout || currentPageNumber > int(layout->pageRects.size())) return;
  const QPointF centre = layout->pageRects[size_t(currentPageNumber - 1)].center();
  // The squared distance between page centres is enough for ordering: centres 3 and 4 units apart
  // give 25, with no root taken.
  const auto distance = [&](int pageNumber) {
    const QPointF d = layout->pageRects[size_t(pageNumber - 1)].center() - centre;
    return d.x() * d.x() + d.y() * d.y();
  };
  // Farthest pages come first, and pages equally far keep their page order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](int a, int b) { return distance(a) > distance(b); });
  // Pages within the cache extent count towards the total although they are not among the
  // candidates, so it can stay high after the candidates are gone.
  qint64 total = _debugImageCacheBytes();
  for (const int pageNumber : candidates) {
    const auto release = [&](std::map<int, PdfImageWithScale>& cache) {
      if (const auto entry = cache.find(pageNumber); entry != cache.end()) {
        total -= pageImageBytes(entry->second.image);
        cache.erase(entry);
      }
    };
    release(_fullPageImages);
    release(_rawPageRenders);
    // The amount freed is measured as a difference, so partial images whose release is put off
    // still count.
    const qint64 partialBefore = _partialImages.bytes();
    _partialImages.disposeDeferred(pageNumber);
    total -= partialBefore - _partialImages.bytes();
    total -= _sourceImages.releasePage(pageNumber);
    if (total <= _host.params().maxImageBytesCached) break;
  }
}

void PdfViewerPageImages::disposeTrackedImage(QImage image) const {
  // A frame recorded with the image may still draw it once more.
  _host.afterNextFrame([kept = std::move(image)] {});
}

void PdfViewerPageImages::_releaseAllImages() {
  _pageRenderTimers.clear();
  _partialImages.releaseAll();
  _fullPageImages.clear();
  _deviceImages.clear();
  _rawPageRenders.clear();
  _sourceImages.clear();
}

// Raw renders are kept, so a page with margins can be composed again at the same scale without a
// new engine render.
void PdfViewerPageImages::_releaseAllDrawObjectImage() {
  _fullPageImages.clear();
  _partialImages.disposeAll();
}

void PdfViewerPageImages::_releaseAllPartialImages() { _partialImages.releaseAll(); }

qint64 PdfViewerPageImages::_debugImageCacheBytes() const {
  // Device-scaled copies and motion images are not part of this sum, so the cache budget does not
  // cover them.
  qint64 total = _partialImages.bytes() + _sourceImages.bytes();
  for (const auto* cache : {&_fullPageImages, &_rawPageRenders})
    for (const auto& [pageNumber, image] : *cache) total += pageImageBytes(image.image);
  return total;
}
