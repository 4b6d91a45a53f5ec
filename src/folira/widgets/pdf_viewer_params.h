#pragma once

#include "folira/pdfium/pdf_annotation_rendering_mode.h"
#include "folira/pdfium/pdf_link.h"
#include "folira/widgets/pdf_page_anchor.h"

#include <QColor>
#include <QCoroTask>
#include <QCursor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CanvasDrawObjectInfo;
class PageInfo;
class PdfDocument;
class PdfPage;
class PdfPageLayout;
class PdfViewerController;
class QPainter;
class QWidget;
struct PdfViewerParams;

// The kind of device behind a pointer, as the viewport's gates see it.
enum class PdfPointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

struct PdfBoxShadow {
  QColor color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;

  bool operator==(const PdfBoxShadow&) const = default;
};

struct PdfViewerInteractionStart {
  QPointF focalPoint;
  QPointF localFocalPoint;
};

struct PdfViewerScaleUpdate {
  QPointF focalPoint;
  QPointF localFocalPoint;
  double scale = 1;
  double rotation = 0;
};

struct PdfViewerInteractionEnd {
  QPointF velocity;  // pixels per second
  double scaleVelocity = 0;
};

// Paints beside or over one page; the rectangle is in document coordinates.
using PdfPagePainter = std::function<void(QPainter&, const QRectF& pageRect, const PageInfo& page)>;
// Hands a tap at a viewer-local point to the link layer; true when a link
// took it or it waits for the page's links to load.
using PdfLinkTapHandler = std::function<bool(QPointF local, PdfPointerDeviceKind)>;

struct PdfLinkHandlerParams {
  std::function<void(const PdfLink&, PdfPointerDeviceKind)> onLinkTap;
  std::function<void(QPainter&, const QRectF& pageRect, const PageInfo& page,
                     const std::vector<PdfLink>& links)>
      linkPainter;
};

// Settings and hooks of one viewer; immutable once handed over. Shared
// pointers to the hook objects give the identity that equality compares.
struct PdfViewerParams {
  double pageMargin = 8;
  QColor backgroundColor = Qt::lightGray;
  bool invertPdfPageColors = false;
  bool darkMode = false;
  std::function<PdfPageLayout(const std::vector<std::shared_ptr<PdfPage>>&, const PdfViewerParams&)>
      pageLayoutProvider;
  double maxScale = 6;
  double minScale = 0.1;
  // No boundary margin lets the view move without limit.
  std::optional<QMarginsF> boundaryMargin;
  PdfAnnotationRenderingMode annotationRenderingMode = PdfAnnotationRenderingMode::annotationAndForms;
  PdfPageAnchor pageAnchor = PdfPageAnchor::top;
  PdfPageAnchor pageEndAnchor = PdfPageAnchor::bottom;
  double baseRenderScale = 200.0 / 72.0;
  bool textSelectionEnabled = false;
  QCursor textCursor = Qt::IBeamCursor;
  std::optional<PdfBoxShadow> pageShadow;
  std::shared_ptr<const std::function<bool(const std::set<PdfPointerDeviceKind>&, int pointerCount)>>
      panGestureGate;
  bool scaleEnabled = true;
  std::function<void(const PdfViewerInteractionEnd&)> interactionEndCallback;
  std::function<void(const PdfViewerInteractionStart&)> interactionStartCallback;
  std::function<void(const PdfViewerScaleUpdate&)> interactionUpdateCallback;
  double interactionEndFriction = 1.35e-5;
  std::function<void(const std::shared_ptr<PdfDocument>&, PdfViewerController&)> viewerReadyCallback;
  std::function<void(QSizeF size, std::optional<QSizeF> previous, PdfViewerController&)>
      viewSizeChangedCallback;
  bool preserveWidthOnResize = false;
  // Answers no scale to keep the estimate.
  std::function<std::optional<double>(const PageInfo&, PdfViewerController&, double estimatedScale)>
      pageRenderScaleProvider;
  double wheelScrollFactor = 0.2;
  double arrowKeyScrollStep = 25;
  qint64 maxImageBytesCached = 104857600;
  double cacheExtentWidthFactor = 1.0;
  double cacheExtentHeightFactor = 1.0;
  std::shared_ptr<const PdfLinkHandlerParams> linkHandlerParams;
  // Owner overlays over the whole viewer, made children of parent.
  std::function<std::vector<QWidget*>(QWidget* parent, QSizeF viewSize, const PdfLinkTapHandler&)>
      viewerOverlayBuilder;
  std::function<QWidget*(QWidget* parent, qint64 bytesLoaded, std::optional<qint64> totalBytes)>
      loadingBannerBuilder;
  std::function<QWidget*(QWidget* parent, const QString& error)> errorBannerBuilder;
  std::shared_ptr<const std::vector<PdfPagePainter>> pageOverlayPainters;
  std::function<std::vector<std::shared_ptr<CanvasDrawObjectInfo>>(const PageInfo&)>
      pageDrawObjectProvider;
  // Paints the text boxes, pictures and glyphs of the provided objects into
  // a region render of the page at scale pixels per point, in list order,
  // in page default coordinates, under the strokes; none leaves them out
  // of the image.
  std::function<void(QPainter& canvas, const PageInfo& page, const QRectF& region, double scale,
                     const std::vector<std::shared_ptr<CanvasDrawObjectInfo>>& objects)>
      drawObjectPainter;
  // Loads what the painter needs of the objects that meet the region (the
  // pictures not decoded yet) before a region render paints them.
  std::function<QCoro::Task<void>(std::vector<std::shared_ptr<CanvasDrawObjectInfo>> objects, QRectF region)>
      drawObjectLoader;
  std::shared_ptr<const std::vector<PdfPagePainter>> pageUnderlayPainters;
  // The folder of the open study set; the page images read pictures only
  // inside it, and none refuses every picture.
  std::optional<QString> studySetFolder;

  // True without a previous record or when a setting that the layout or the
  // page images depend on differs; hook objects held by shared pointer
  // compare by identity.
  bool doChangesRequireReload(const PdfViewerParams* previous) const;
};
