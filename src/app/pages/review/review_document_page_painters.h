#pragma once

#include "folira/widgets/pdf_viewer_params.h"
#include "pages/review/review_document_page_inks.h"
#include "services/review_resolved_content.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PageInfo;
class PdfPageLayout;
class QPainter;

// Paints the answer's document on the pages of the page viewer, read-only:
// the page background, the other cards' extract highlights, the objects and
// then all strokes of the page, the answer's own highlight with its marker,
// and the tapes as thin outlines so that what lies under them stays
// readable. Elements are stored in default page coordinates and drawn at
// the page rectangle's corner moved by the left and the page's top
// expansion.
class ReviewDocumentPagePainters {
 public:
  // What every painter of one view reads; the view keeps it current.
  struct Context {
    std::shared_ptr<const ReviewDocumentPreview> preview;
    std::optional<QString> studySetDirectory;
    bool darkMode = false;
    bool invertCanvasColors = false;
    QColor canvasBackground = Qt::white;
    // The viewer's current layout; none while it is not ready.
    std::function<const PdfPageLayout*()> layout;
    // A picture finished loading.
    std::function<void()> refresh;
    // The view's, kept over the contexts it makes.
    std::shared_ptr<ReviewDocumentPageInks> inks;
  };

  static constexpr QRgb tapeOutlineColor = 0xFF448AFF;

  // The underlay, then the four overlays in painting order.
  static std::shared_ptr<const std::vector<PdfPagePainter>> underlayPainters(std::shared_ptr<const Context> context);
  static std::shared_ptr<const std::vector<PdfPagePainter>> overlayPainters(std::shared_ptr<const Context> context);

  static void _drawExtractHighlights(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                     const Context& context, bool selected);
  static void _drawDocumentScene(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                 const Context& context);
  static void _drawSelectedExtractMarker(QPainter& canvas, const QRectF& rect, bool isTextExtract = false);
  static void _drawTapes(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const Context& context);

  // Where the page's default coordinates begin in document coordinates.
  static QPointF pageContentOrigin(const QRectF& pageRect, const PageInfo& page, const Context& context);
};
