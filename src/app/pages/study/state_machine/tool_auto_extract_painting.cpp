// What the extraction tool paints on the pages: the selected extract's
// emphasis and handles, the previews of handle drags, the rubber band and
// the unsaved rectangle card; and the anchors and links of text extracts.
#include "controllers/auto_extract_style_controller.h"
#include "controllers/hyper_link_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "models/text_or_picture_ex.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/page_highlight_painter.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/state_machine/auto_extract_page_place.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/tool_auto_extract.h"

#include "pages/study/state_machine/auto_extract_object_transform.h"

namespace {

// Paints the selected extract in two passes: drawUnderText lays the highlight below the text, and
// draw puts handles, drag previews, the selected object and the rubber band above it. Both run
// once per page and share _hightLightCard, whose flags choose between highlight and handles. While
// a handle is dragged, the stored extract is left out of both passes and the preview held in the
// viewport's data takes its place. The last two methods paint nothing: they derive toolbar anchors
// and the hyperlinks covered by a text extract.
bool isExtract(const DocCardContent& content) {
  return content.type == EPickType::textExtract || content.type == EPickType::rectangleExtract;
}

// The text rectangles of the pieces on one page, in stored order, and
// whether the first and the last piece lie there.
struct TextOnPage {
  std::vector<QRectF> bounds;
  bool first = false;
  bool last = false;
};

// Collects the rectangles of the pieces on this page. For an extract over pages 3 to 5, page 3
// gets first, page 5 gets last and page 4 neither; on a single page both are set.
TextOnPage textOnPage(const std::vector<TextExtractData>& pieces, qint64 pageNumber) {
  TextOnPage onPage;
  for (const TextExtractData& piece : pieces)
    if (piece.pageNumber == pageNumber) onPage.bounds.insert(onPage.bounds.end(), piece.bounds.begin(), piece.bounds.end());
  onPage.first = !pieces.empty() && pieces.front().pageNumber == pageNumber;
  onPage.last = !pieces.empty() && pieces.back().pageNumber == pageNumber;
  return onPage;
}

// The start handle sits on the first rectangle and the end handle on the last one, so the stored
// order of the bounds decides where they appear. The check for empty bounds must come first, as
// front() and back() need an element.
void paintHandles(QPainter& canvas, const TextOnPage& text, const std::function<QRectF(const QRectF&)>& place) {
  if (text.bounds.empty()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  if (text.first) PageHighlightPainter::paintStartHandle(canvas, place(text.bounds.front()));
  if (text.last) PageHighlightPainter::paintEndHandle(canvas, place(text.bounds.back()));
  canvas.restore();
}

}  // namespace

// Paints the share of one extract that lies on one page; other content types paint nothing. Text
// extracts use drawHighlight and drawHandles, while the corner handles of a rectangle extract need
// drawHandles and drawRectSelectionFrame together.
void ToolAutoExtract::_hightLightCard(const DocCardContent& content, QPainter& canvas, const QRectF& pageRect,
                                      const PageInfo& page, const PdfViewerController& controller, bool darkMode,
                                      std::optional<QPainter::CompositionMode> blendMode, bool drawHandles,
                                      bool drawHighlight, bool drawRectSelectionFrame) const {
  const PdfPageLayout& layout = controller.layout();
  // Stored rectangles are relative to their page, and this placement moves them to where the page
  // lies in the viewer.
  const auto place = AutoExtractPagePlace::of(layout, pageRect);
  const auto placed = [&](const QRectF& rect) { return place.placed(rect, layout); };
  // Pieces carry the stored page number, so the page is converted to that number before they are
  // compared.
  const qint64 pageNumber = storedPageNumberOf(page);
  const QColor color = QColor::fromRgba(content.color);
  const EExtractDisplayStyle style = resolveExtractDisplayStyle(content);
  if (content.type == EPickType::textExtract) {
    const TextOnPage text = textOnPage(content.textExtractData, pageNumber);
    if (drawHighlight)
      for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(text.bounds))
        ExtractHighlightPainter::drawTextHighlight(canvas, placed(line), color, style, 0.75, 1.5, blendMode, darkMode,
                                                   true);
    // A page without a paintable line has no handle either.
    if (drawHandles && !ExtractHighlightPainter::mergeTextHighlightRects(text.bounds).empty())
      paintHandles(canvas, text, placed);
    return;
  }
  if (content.type != EPickType::rectangleExtract) return;
  if (drawHighlight)
    for (const RectExtractData& data : content.rectExtractData) {
      // An extract can span several pages; pieces of the others are painted when their own page
      // is.
      if (data.pageNumber != pageNumber) continue;
      for (const RectExtractPos& piece : data.rect)
        ExtractHighlightPainter::drawRectHighlight(canvas, placed(QRectF(piece.offset, QSizeF(piece.width, piece.height))),
                                                   color, style, blendMode, darkMode, true, 1.5);
    }
  if (!drawHandles || !drawRectSelectionFrame) return;
  // The corners belong to the extract as a whole, not to its pieces per page. With pages at 0 to
  // 800 and 800 to 1600, a rectangle from 700 to 900 passes the test below for both, so each page
  // paints the handles.
  const auto whole = PdfCardControllerImpl::getRectExtractDocumentRect(content, controller);
  if (whole && whole->top() <= pageRect.bottom() && whole->bottom() >= pageRect.top()) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    DrawObjectTransformHelpers::drawCornerSelectionHandles(canvas, *whole, controller.currentZoom());
    canvas.restore();
  }
}

// Supplies the highlight without handles; draw() later adds the handles without the highlight.
// Splitting it this way keeps the colour from being laid down twice.
void ToolAutoExtract::drawUnderText(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                    const QString& filePathName, PdfViewerController& controller, int viewportIndex,
                                    QPainter::CompositionMode blendMode, bool darkMode) const {
  const ToolData* data = toolData(viewportIndex);
  // During a handle drag the stored extract is out of date, and draw() shows the preview instead.
  if (!data || data->currentState == AutoExtractState::draggingTextExtract ||
      data->currentState == AutoExtractState::draggingRectExtractHandle)
    return;
  const auto selected = _cards ? _cards->selectedContent() : nullptr;
  if (!selected || selected->content.filePathName != filePathName || !isExtract(selected->content)) return;
  _hightLightCard(selected->content, canvas, pageRect, page, controller, darkMode, blendMode, false, true,
                  selected->content.type == EPickType::rectangleExtract);
}

// Works through the viewport's state: first the handles of a resting extract and the selected
// object, then at most one of the corner preview, the text preview and the rubber band.
void ToolAutoExtract::draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                           const QString& filePathName, PdfViewerController& controller, int viewportIndex,
                           bool invertCanvasColors, bool darkMode) const {
  const ToolData* data = toolData(viewportIndex);
  if (!data) return;
  const auto selected = _cards ? _cards->selectedContent() : nullptr;
  // An extract selected in another document must not show up on this one's pages.
  const bool ownExtract = selected && selected->content.filePathName == filePathName && isExtract(selected->content);
  const AutoExtractState state = data->currentState;
  if (ownExtract && state != AutoExtractState::draggingTextExtract &&
      state != AutoExtractState::draggingRectExtractHandle)
    _hightLightCard(selected->content, canvas, pageRect, page, controller, darkMode, std::nullopt, true, false,
                    selected->content.type == EPickType::rectangleExtract);
  // The selected object is hidden from the page and drawn here, on its
  // document's pages only.
  const auto object = selectedDrawObject();
  if (object && object->textOrPictureInfo.filePathName == filePathName)
    _objects->draw(canvas, pageRect, page, filePathName, controller, viewportIndex, invertCanvasColors, darkMode);
  if (state == AutoExtractState::draggingRectExtractHandle) {
    if (ownExtract && selected->content.type == EPickType::rectangleExtract && data->rectEditPreview) {
      // Works on a copy, so the selected content keeps its stored pieces until the drag is
      // finished. Without a preview, as when the corners are dragged almost together, no rectangle
      // is painted.
      DocCardContent preview = selected->content;
      preview.rectExtractData = *data->rectEditPreview;
      preview.pickText.clear();
      _hightLightCard(preview, canvas, pageRect, page, controller, darkMode, std::nullopt, true, true, true);
    }
    return;
  }
  // The selection is tested here because _drawTextPreview reads the selected content without a
  // check of its own.
  if (state == AutoExtractState::draggingTextExtract && data->dragExtractData && selected) {
    _drawTextPreview(canvas, pageRect, page, controller, *data, darkMode);
    return;
  }
  if (state != AutoExtractState::rectExtracting) return;
  // The drag may run in any direction, so the corners are sorted first: from (200, 300) to (120,
  // 340) the band is 80 wide and 40 high, starting at (120, 300).
  const QRectF band = QRectF(data->rectStart, data->rectEnd).normalized();
  // A band must be more than 1 wide and more than 1 high to be outlined, so a press that has
  // hardly moved shows none.
  if (band.width() > 1 && band.height() > 1) {
    canvas.save();
    canvas.setPen(QPen(QColor::fromRgba(rubberBandColor), 1.0));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(band);
    canvas.restore();
  }
  // The unsaved card is painted as long as the state stays rectExtracting, which lets the
  // rectangle remain visible while its bar is open.
  if (data->pendingCard && !data->pendingCard->contents.empty())
    _hightLightCard(data->pendingCard->contents.front()->content, canvas, pageRect, page, controller, darkMode);
}

// Takes the geometry from the dragged pieces but colour and style from the stored content, so the
// preview looks like the extract it will replace. Requires dragExtractData and a selected content,
// both checked by draw().
void ToolAutoExtract::_drawTextPreview(QPainter& canvas, const QRectF& pageRect, const PageInfo& page,
                                       const PdfViewerController& controller, const ToolData& data,
                                       bool darkMode) const {
  const DocCardContent& content = _cards->selectedContent()->content;
  const PdfPageLayout& layout = controller.layout();
  const auto place = AutoExtractPagePlace::of(layout, pageRect);
  const auto placed = [&](const QRectF& rect) { return place.placed(rect, layout); };
  const TextOnPage text = textOnPage(*data.dragExtractData, storedPageNumberOf(page));
  for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(text.bounds))
    ExtractHighlightPainter::drawTextHighlight(canvas, placed(line), QColor::fromRgba(content.color),
                                               resolveExtractDisplayStyle(content), 0.75, 1.5, std::nullopt, darkMode);
  paintHandles(canvas, text, placed);
}

// Gives the toolbar a start anchor at the left edge of the first character and an end anchor at
// the right edge of the last one. The two are worked out separately, so with one end on a page
// that is not laid out the other is still set. Without text pieces both stay at their defaults.
ToolAutoExtractToolbar::Anchors ToolAutoExtract::_caculateSelectedBarPos(const PdfViewerController& controller,
                                                                        const DocCardContent& content) const {
  ToolAutoExtractToolbar::Anchors anchors;
  if (content.textExtractData.empty()) return anchors;
  const PdfPageLayout& layout = controller.layout();
  // Pages that are not laid out in the viewer give no anchor.
  const auto edge = [&](const TextExtractData& piece, const QRectF& rect, bool right)
      -> std::optional<std::pair<QPointF, double>> {
    const auto box = _boxOfPage(controller, int(piece.pageNumber));
    if (!box) return std::nullopt;
    const QRectF placed = AutoExtractPagePlace::of(layout, box->pageLayout()).placed(rect, layout);
    const double x = right ? placed.right() : placed.left();
    const auto top = controller.documentToGlobal({x, placed.top()});
    const auto bottom = controller.documentToGlobal({x, placed.bottom()});
    if (!top || !bottom) return std::nullopt;
    // The anchor is the middle of the character's edge in global coordinates, with its height
    // there: an edge from y 100 to y 120 gives y 110 and height 20.
    return std::pair((*top + *bottom) / 2, bottom->y() - top->y());
  };
  if (const auto start = edge(content.textExtractData.front(), content.textExtractData.front().firstCharRect, false)) {
    anchors.startGlobalPos = start->first;
    anchors.startHeight = start->second;
  }
  if (const auto end = edge(content.textExtractData.back(), content.textExtractData.back().lastChartRect, true)) {
    anchors.endGlobalPos = end->first;
    anchors.endHeight = end->second;
  }
  return anchors;
}

// Picks the document's links that the extract covers. A link must pass two tests: its text occurs
// in the extracted text, and one of its rectangles overlaps a piece on the same page. The text
// alone would also match the same words elsewhere in the document.
std::vector<std::shared_ptr<HyperLink>> ToolAutoExtract::_calLinkInCardContent(
    const QString& filePathName, const std::vector<TextExtractData>& extractData, const QString& extractText) const {
  std::vector<std::shared_ptr<HyperLink>> included;
  if (!_links) return included;
  for (const auto& link : _links->getHyperLinks(filePathName)) {
    if (!link || !extractText.contains(link->text)) continue;
    const bool overlaps = std::any_of(link->pos.begin(), link->pos.end(), [&](const HyperLinkRectInfo& place) {
      return std::any_of(extractData.begin(), extractData.end(), [&](const TextExtractData& piece) {
        if (piece.pageNumber != place.pageNumber) return false;
        return std::any_of(piece.bounds.begin(), piece.bounds.end(), [&](const QRectF& bound) {
          const QRectF common = bound.intersected(place.rect);
          // Sharing an edge is not an overlap: a bound from x 10 to 50 and a link from x 50 to 80
          // have a common width of 0.
          return common.width() > 0 && common.height() > 0;
        });
      });
    });
    if (overlaps) included.push_back(link);
  }
  return included;
}
