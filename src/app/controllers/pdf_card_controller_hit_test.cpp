/*
 * Finds the content under a point and collects the extracts of a page for painting, both from the
 * candidates that _pageIndex gives for a document and page. Two directions of conversion are in
 * use: text lines are brought forward into the space of the render box, while for rectangle
 * extracts the point is taken back to the stored page coordinates. The last functions give the
 * focus code the rectangle it should show.
 */
#include "controllers/document_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "folira/pdfium/offset_ext.h"
#include "folira/pdfium/rect_extensions.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <algorithm>

namespace {

// Left and top edges belong to a rectangle, right and bottom ones do not.
bool holds(const QRectF& rect, QPointF point) {
  // Half-open edges keep neighbours apart: of two lines spanning 0 to 10 and 10 to 20, a point at
  // y = 10 hits only the second. A rectangle of zero width or height holds no point.
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom();
}

// The place of a page in the viewer's layout (1-based), found by its layout
// rectangle; none when the layout does not hold it.
std::optional<int> layoutPositionOf(const PdfPageLayout& layout, const QRectF& pageLayout) {
  // QRectF compares with a small tolerance, and the first match wins.
  const auto found = std::find(layout.pageRects.begin(), layout.pageRects.end(), pageLayout);
  if (found == layout.pageRects.end()) return std::nullopt;
  return int(found - layout.pageRects.begin()) + 1;
}

bool isTextExtractHit(const DocCardContent& content, const PdfTextRenderBox3& box, QPointF local,
                      const PdfPageLayout& layout, int topExpand) {
  // Passing the size of the box as the scaled page size puts the lines into the same space as the
  // local point, so no division by the zoom is needed here.
  const RectExtensions::LayoutOptions options{
      .layout = box.pageLayout(), .scaledPageSize = box.box().size(), .topExpand = topExpand};
  for (const TextExtractData& text : content.textExtractData) {
    if (text.pageNumber != box.pageNumber()) continue;
    // Each line is tested by itself, so a click in a gap between two lines is no hit.
    for (const QRectF& line : text.bounds)
      if (holds(RectExtensions::defaultToCurrentLayout(line, layout.kuotuLeft, layout.kuotuRight, options), local))
        return true;
  }
  return false;
}

bool isRectExtractHit(const DocCardContent& content, const PdfTextRenderBox3& box, QPointF local,
                      const StudyDocument& document, const PdfViewerController& viewer, int topExpand) {
  const double zoom = viewer.currentZoom();
  // Written as a negation so that NaN is refused along with zero and negative zooms before the
  // division below.
  if (!(zoom > 0)) return false;
  // The division removes the viewer's scale first: at zoom 2 the local point (100, 60) becomes
  // (50, 30), which is then converted to stored coordinates.
  const auto point = OffsetExt::currentLayoutToDefault(local / zoom, int(document.kuotuLeft),
                                                       int(document.kuotuRight), topExpand, box.pageLayout());
  if (!point) return false;
  for (const RectExtractData& rect : content.rectExtractData) {
    if (rect.pageNumber != box.pageNumber()) continue;
    // A piece counts only when it names the same page as its extract, which is already known to be
    // the page of this box.
    for (const RectExtractPos& piece : rect.rect)
      if (piece.pageNumber == rect.pageNumber && holds(QRectF(piece.offset, QSizeF(piece.width, piece.height)), *point))
        return true;
  }
  return false;
}

// The reference point of a piece in the document layout: its offset on
// page n moved by the page's place.
QPointF refPointInDocumentLayout(const PdfViewerController& viewer, int pageNumber, const RectExtractPos& piece) {
  // The index is not checked here, so the caller must pass a page from 1 to the number of page
  // rectangles, as getRectExtractDocumentRect does.
  const PdfPageLayout& layout = viewer.layout();
  const QRectF page = layout.pageRects[std::size_t(pageNumber - 1)];
  return OffsetExt::defaultLayoutToCurrent(piece.offset, layout.kuotuLeft, layout.kuotuRight,
                                           layout.topForPage(pageNumber), page) +
         page.topLeft();
}

}  // namespace

std::optional<PdfCardController::ContentHit> PdfCardControllerImpl::hitTestCardContent(
    const QString& filePathName, QPointF globalPoint, const PdfViewerController& viewer) const {
  const PdfTextRenderBoxes& boxes = viewer.selectableRenderBoxes();
  if (boxes.empty()) return std::nullopt;
  const PdfPageLayout& layout = viewer.layout();
  // Stays empty when the document is not in the list. Rectangle extracts need its margins and then
  // cannot be hit, while text extracts take theirs from the layout and still can.
  std::optional<StudyDocument> document;
  for (const StudyDocument& known : _documents ? _documents->documents() : std::vector<StudyDocument>{})
    if (known.filePathName == filePathName) document = known;
  for (const auto& [pageNumber, box] : boxes) {
    if (!box || !box->isOnRect(globalPoint)) continue;
    const auto position = layoutPositionOf(layout, box->pageLayout());
    // Without a place in the layout there is no top expansion to look up, so the box is passed
    // over.
    if (!position) continue;
    const int topExpand = layout.topForPage(*position);
    const QPointF local = box->toLocal(globalPoint);
    // Where extracts overlap, the first one in the order of the index is returned.
    for (const ContentHit& hit : _pageIndex.cardContentsOn(_cardMap, _contentMap, filePathName, box->pageNumber())) {
      const DocCardContent& content = hit.content->content;
      // Every type other than textExtract takes the rectangle test, so for those the outcome
      // depends on rectExtractData alone.
      const bool isHit = content.type == EPickType::textExtract
                             ? isTextExtractHit(content, *box, local, layout, topExpand)
                             : document && isRectExtractHit(content, *box, local, *document, viewer, topExpand);
      if (isHit) return hit;
    }
  }
  return std::nullopt;
}

// Turns a hit test into a selection: a point on no extract clears what was picked, and the answer
// tells whether something is picked now.
bool PdfCardControllerImpl::checkSelecting(const QString& filePathName, QPointF globalPoint,
                                           const PdfViewerController& viewer) {
  if (const auto hit = hitTestCardContent(filePathName, globalPoint, viewer)) {
    setSelection(hit->card, hit->content);
    return true;
  }
  clearSelected();
  return false;
}

// Shared frame of the two getters below: it picks contents by type in index order, and collect
// reduces each to its pieces on the page. Contents left without a piece are dropped, so callers
// get no empty lists.
template <typename Piece, typename Collect>
PdfCardController::PerContent<Piece> PdfCardControllerImpl::_extractsOnPage(const QString& filePathName,
                                                                             qint64 pageNumber, EPickType type,
                                                                             Collect collect) const {
  PerContent<Piece> result;
  for (const auto& content : _pageIndex.contentsOn(_cardMap, _contentMap, filePathName, pageNumber)) {
    // Compares the pointers, so only the very object that was set as the selection is left out.
    if (content == _selectedContent || content->content.type != type) continue;
    std::vector<Piece> onPage = collect(content->content);
    if (!onPage.empty()) result.emplace_back(content, std::move(onPage));
  }
  return result;
}

PdfCardController::PerContent<RectExtractData> PdfCardControllerImpl::getRectExtract(const QString& filePathName,
                                                                                      qint64 pageNumber) const {
  return _extractsOnPage<RectExtractData>(filePathName, pageNumber, EPickType::rectangleExtract,
                                          [pageNumber](const DocCardContent& content) {
                                            std::vector<RectExtractData> onPage;
                                            for (const RectExtractData& rect : content.rectExtractData)
                                              if (rect.pageNumber == pageNumber) onPage.push_back(rect);
                                            return onPage;
                                          });
}

PdfCardController::PerContent<QRectF> PdfCardControllerImpl::getTextExtractHightLightRect(const QString& filePathName,
                                                                                          qint64 pageNumber) const {
  return _extractsOnPage<QRectF>(filePathName, pageNumber, EPickType::textExtract,
                                 [pageNumber](const DocCardContent& content) {
                                   std::vector<QRectF> onPage;
                                   // The lines are returned as stored, not converted to the
                                   // current layout. A text without bounds adds nothing here,
                                   // although the focus code can still find it by its character
                                   // rectangles.
                                   for (const TextExtractData& text : content.textExtractData)
                                     if (text.pageNumber == pageNumber)
                                       onPage.insert(onPage.end(), text.bounds.begin(), text.bounds.end());
                                   return onPage;
                                 });
}

const std::vector<std::shared_ptr<DocCardContentEx>>* PdfCardControllerImpl::contentsOnPage(const QString& filePathName,
                                                                                         qint64 pageNumber) const {
  // Points at the index's own list, so it is never null here, and a caller must not hold on to it
  // across changes to the cards.
  return &_pageIndex.contentsOn(_cardMap, _contentMap, filePathName, pageNumber);
}

// Spans from the top left of the first extract's first piece to the bottom right of the last
// extract's last piece, even over several pages. With reference points (50, 700) and (50, 820) and
// a last piece of 100x40, the far corner is (150, 860) and the result measures 100x160. Pieces in
// between do not widen it.
std::optional<QRectF> PdfCardControllerImpl::getRectExtractDocumentRect(const DocCardContent& content,
                                                                        const PdfViewerController& viewer) {
  if (content.type != EPickType::rectangleExtract || content.rectExtractData.empty()) return std::nullopt;
  const RectExtractData& first = content.rectExtractData.front();
  const RectExtractData& last = content.rectExtractData.back();
  if (first.rect.empty() || last.rect.empty()) return std::nullopt;
  const auto pages = qint64(viewer.layout().pageRects.size());
  // Protects the unchecked page index in refPointInDocumentLayout and lets the casts to int below
  // happen on values already in range.
  if (first.pageNumber < 1 || first.pageNumber > pages || last.pageNumber < 1 || last.pageNumber > pages)
    return std::nullopt;
  const QPointF a = refPointInDocumentLayout(viewer, int(first.pageNumber), first.rect.front());
  const RectExtractPos& end = last.rect.back();
  const QPointF b = refPointInDocumentLayout(viewer, int(last.pageNumber), end) + QPointF(end.width, end.height);
  // When the last piece ends left of or above the first one's corner, the raw size is negative;
  // normalizing swaps the edges.
  return QRectF(a, b).normalized();
}

// Accepts exactly one extract with exactly one piece. Its offset and size are used as they are,
// with no page or margin conversion.
std::optional<QRectF> PdfCardControllerImpl::getCanvasRectExtractRect(const DocCardContent& content) {
  if (content.type != EPickType::rectangleExtract || content.rectExtractData.size() != 1 ||
      content.rectExtractData.front().rect.size() != 1)
    return std::nullopt;
  const RectExtractPos& piece = content.rectExtractData.front().rect.front();
  return QRectF(piece.offset, QSizeF(piece.width, piece.height));
}
