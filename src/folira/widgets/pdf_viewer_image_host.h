#pragma once

#include <QRectF>
#include <QString>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class PageInfo;
class PdfDocument;
class PdfPage;
class QPainter;
class PdfPageLayout;
class PdfViewerController;
struct PdfViewerParams;

// What the page-image caches and the paint pass read of the viewer that
// owns them. Everything is asked on the UI thread; answers may change after
// every await, so asynchronous work asks again instead of keeping them.
class PdfViewerImageHost {
 public:
  virtual ~PdfViewerImageHost() = default;

  // False once the viewer is off screen or disposed: late results are
  // dropped instead of stored.
  virtual bool isMounted() const = 0;
  virtual const PdfViewerParams& params() const = 0;
  virtual std::shared_ptr<PdfDocument> document() const = 0;
  virtual const PdfPageLayout* layout() const = 0;
  // 1-based, in view order; none outside the view order.
  virtual std::shared_ptr<PageInfo> pageInfoForPageNumber(int pageNumber) const = 0;
  virtual std::optional<int> currentPageNumber() const = 0;
  // The visible part of the document, in document coordinates.
  virtual QRectF visibleRect() const = 0;
  virtual QSizeF viewSize() const = 0;
  virtual double currentZoom() const = 0;
  virtual double devicePixelRatio() const = 0;
  // A gesture is changing the zoom: images are resampled without smoothing
  // until it ends, and the view is painted again at rest.
  virtual bool isScaling() const = 0;
  // A gesture holds the view or its inertia moves it: pages are drawn from
  // images composed at rest until it ends.
  virtual bool isInMotion() const = 0;
  virtual PdfViewerController& controller() = 0;
  // One coalesced rebuild after the current frame.
  virtual void scheduleViewerUpdate() = 0;
  // The pages painted again in the next frame.
  virtual void repaintPages() = 0;
  // Runs after the next frame has been drawn (deferred image disposal).
  virtual void afterNextFrame(std::function<void()> callback) = 0;
  // The folder of the open study set: pictures of picture pages and picture
  // objects are read only inside it. None refuses every picture.
  virtual std::optional<QString> studySetFolder() const = 0;
  // Paints the link highlights of a PDF page on screen; `pageRect` is in
  // document coordinates.
  virtual void paintPageLinks(QPainter&, const QRectF& /*pageRect*/, const std::shared_ptr<PdfPage>&) {}
};
