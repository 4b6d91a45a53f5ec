/*
 * Builds the lists of paint callbacks for the pages of the PDF viewer and draws a preview's
 * extracts, objects, strokes and tapes in them. The callbacks share one context object and read it
 * at every call, so its contents can be replaced without making new lists. An overlay callback
 * takes the stored number of the page, finds the page's content origin from the current layout,
 * and draws the elements with that number moved by that origin. While the context has no preview,
 * the overlays draw nothing and the underlay still fills the page.
 */
#include "pages/review/review_document_page_painters.h"

#include "folira/widgets/extract_highlight_painter.h"
#include "folira/widgets/pdf_page_layout.h"
#include "pages/review/review_document_preview_helper.h"
#include "pages/review/review_scene_painting.h"
#include "pages/study/pdf_view_page_layout.h"

#include <QPainter>

namespace {

// Tape widths are multiplied by this before painting: a width of 10 becomes about 28.3 units on
// the page.
constexpr double pointsPerMillimetre = 72 / 25.4;

// The page's place in the layout: its top expansion depends on it.
int layoutPositionOf(const PdfPageLayout& layout, const PageInfo& page) {
  // The entry is found by address, so the page must be the very object the layout holds; an equal
  // copy gives 0. Positions count from 1, which leaves 0 free for a page that is not found.
  if (layout.orderedPages)
    for (std::size_t i = 0; i < layout.orderedPages->size(); ++i)
      if ((*layout.orderedPages)[i].get() == &page) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

// Without a layout the left expansion comes from the preview, which must then be set; the painters
// here return early on a null preview before they call this. A page at (100, 200) with a left
// expansion of 20 and a top one of 30 has its origin at (120, 230).
QPointF ReviewDocumentPagePainters::pageContentOrigin(const QRectF& pageRect, const PageInfo& page,
                                                      const Context& context) {
  const PdfPageLayout* layout = context.layout ? context.layout() : nullptr;
  const int kuotuLeft = layout ? layout->kuotuLeft : static_cast<int>(context.preview->kuotuLeft);
  const int position = layout ? layoutPositionOf(*layout, page) : 0;
  // The position is checked against the size of kuotuTop before topForPage is asked; a page
  // outside that range gets no top expansion.
  const int top = position > 0 && position <= static_cast<int>(layout->kuotuTop.size()) ? layout->topForPage(position)
                                                                                        : 0;
  return pageRect.topLeft() + QPointF(kuotuLeft, top);
}

std::shared_ptr<const std::vector<PdfPagePainter>> ReviewDocumentPagePainters::underlayPainters(
    std::shared_ptr<const Context> context) {
  return std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
      [context](QPainter& canvas, const QRectF& pageRect, const PageInfo&) {
        canvas.fillRect(pageRect, context->canvasBackground);
      }});
}

std::shared_ptr<const std::vector<PdfPagePainter>> ReviewDocumentPagePainters::overlayPainters(
    std::shared_ptr<const Context> context) {
  // The order of the list is the stacking order. The highlight painter is entered twice, so that
  // the answer's own extract lies above the strokes while the others stay beneath them.
  return std::make_shared<const std::vector<PdfPagePainter>>(std::vector<PdfPagePainter>{
      [context](QPainter& canvas, const QRectF& pageRect, const PageInfo& page) {
        _drawExtractHighlights(canvas, pageRect, page, *context, false);
      },
      [context](QPainter& canvas, const QRectF& pageRect, const PageInfo& page) {
        _drawDocumentScene(canvas, pageRect, page, *context);
      },
      [context](QPainter& canvas, const QRectF& pageRect, const PageInfo& page) {
        _drawExtractHighlights(canvas, pageRect, page, *context, true);
      },
      [context](QPainter& canvas, const QRectF& pageRect, const PageInfo& page) {
        _drawTapes(canvas, pageRect, page, *context);
      }});
}

void ReviewDocumentPagePainters::_drawExtractHighlights(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                                        const Context& context, bool selected) {
  if (!context.preview) return;
  const qint64 pageNumber = storedPageNumberOf(page);
  const QPointF origin = pageContentOrigin(pageRect, page, context);
  for (const ReviewDocumentExtractPreview& extract : context.preview->scene.extracts) {
    // One pass draws either the anchor extracts or all the others, so an extract is painted
    // exactly once over the two passes.
    if (extract.isAnchor != selected) continue;
    const QColor color = QColor::fromRgba(extract.color);
    if (extract.type == EPickType::textExtract) {
      // Boxes from all pieces on this page are gathered before merging, so that pieces which share
      // a line can be joined. Merging works in page coordinates and the origin is added only for
      // drawing.
      std::vector<QRectF> boxes;
      for (const TextExtractData& piece : extract.textExtractData)
        if (piece.pageNumber == pageNumber) boxes.insert(boxes.end(), piece.bounds.begin(), piece.bounds.end());
      for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(boxes))
        ExtractHighlightPainter::drawTextHighlight(canvas, line.translated(origin), color, extract.displayStyle,
                                                   selected ? 0.75 : 0.5, selected ? 1.5 : 1.0, std::nullopt,
                                                   context.darkMode);
      if (selected)
        for (const QRectF& marker : ReviewDocumentPreviewHelper::resolveTextMarkerRects(extract.textExtractData, pageNumber))
          _drawSelectedExtractMarker(canvas, marker.translated(origin), true);
      continue;
    }
    // A rectangle extract can span pages, so the page number is checked for each data entry rather
    // than once for the extract.
    for (const RectExtractData& data : extract.rectExtractData) {
      if (data.pageNumber != pageNumber) continue;
      for (const RectExtractPos& pos : data.rect) {
        const QRectF rect = QRectF(pos.offset, QSizeF(pos.width, pos.height)).translated(origin);
        ExtractHighlightPainter::drawRectHighlight(canvas, rect, color, extract.displayStyle, std::nullopt,
                                                   context.darkMode, false, selected ? 1.5 : 1.25);
        if (selected) _drawSelectedExtractMarker(canvas, rect);
      }
    }
  }
}

void ReviewDocumentPagePainters::_drawDocumentScene(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                                    const Context& context) {
  if (!context.preview) return;
  const qint64 pageNumber = storedPageNumberOf(page);
  const QPointF origin = pageContentOrigin(pageRect, page, context);
  const ReviewDocumentScene& scene = context.preview->scene;
  for (const ReviewDocumentLayerPreview& layer : scene.layers)
    for (const ReviewDocumentDrawObjectPreview& object : layer.drawObjects)
      if (object.pageNumber == pageNumber)
        ReviewScenePainting::paintDrawObject(canvas, object, origin, context.invertCanvasColors,
                                             context.studySetDirectory, context.refresh);
  // The ink images expect a canvas in default page coordinates, so the canvas is moved and the
  // page rectangle is moved back by the same amount. With a page at (100, 200) and its origin at
  // (120, 230), the rectangle passed on starts at (-20, -30), so the expansion areas still belong
  // to the page.
  canvas.save();
  canvas.translate(origin);
  context.inks->paint(canvas, context.preview, pageNumber, pageRect.translated(-origin),
                      {.darkMode = context.darkMode, .invertCanvasColors = context.invertCanvasColors});
  canvas.restore();
}

void ReviewDocumentPagePainters::_drawSelectedExtractMarker(QPainter& canvas, const QRectF& rect, bool isTextExtract) {
  const QRectF marker = ReviewDocumentPreviewHelper::resolveSelectedMarkerRect(rect, isTextExtract);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setBrush(Qt::NoBrush);
  // The alpha in the colour constants is opaque and is replaced here by the given one out of 255.
  auto withAlpha = [](QRgb rgb, int alpha) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlpha(alpha);
    return color;
  };
  if (isTextExtract) {
    canvas.setPen(QPen(withAlpha(0xFFFFB300, 60), 1.25));
    canvas.drawRect(marker);
  } else {
    canvas.setPen(QPen(withAlpha(0xFFFFD600, 70), 2.5));
    canvas.drawRect(marker);
    canvas.setPen(QPen(withAlpha(0xFF00C8FF, 75), 2.25));
    // The second outline runs 2.5 units outside the first, so the two colours lie side by side as
    // a double frame.
    canvas.drawRect(marker.adjusted(-2.5, -2.5, 2.5, 2.5));
  }
  canvas.restore();
}

// The start and end of a tape are page coordinates and take the origin, while its width is a
// length and is only scaled.
void ReviewDocumentPagePainters::_drawTapes(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                            const Context& context) {
  if (!context.preview) return;
  const qint64 pageNumber = storedPageNumberOf(page);
  const QPointF origin = pageContentOrigin(pageRect, page, context);
  for (const ReviewDocumentLayerPreview& layer : context.preview->scene.layers)
    for (const ReviewDocumentTapePreview& tape : layer.tapes)
      if (tape.pageNumber == pageNumber)
        ReviewScenePainting::paintTapeOutline(canvas, origin + tape.start, origin + tape.end,
                                              tape.width * pointsPerMillimetre, 1.0);
}
