#include "pages/study/page_highlight_painter.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/text_search_controller.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "pages/study/search_hit_painter.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include <QPainter>

namespace {

using BlendMode = QPainter::CompositionMode;

BlendMode blendOf(bool darkMode) {
  return darkMode ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply;
}

bool isExtract(const DocCardContent& content) {
  return content.type == EPickType::textExtract || content.type == EPickType::rectangleExtract;
}

std::vector<QRectF> textBoundsOn(const DocCardContent& content, qint64 pageNumber) {
  std::vector<QRectF> bounds;
  for (const TextExtractData& run : content.textExtractData)
    if (run.pageNumber == pageNumber) bounds.insert(bounds.end(), run.bounds.begin(), run.bounds.end());
  return bounds;
}

std::vector<QRectF> piecesOf(const std::vector<RectExtractData>& rects) {
  std::vector<QRectF> pieces;
  for (const RectExtractData& data : rects)
    for (const RectExtractPos& piece : data.rect) pieces.emplace_back(piece.offset, QSizeF(piece.width, piece.height));
  return pieces;
}

std::vector<QRectF> rectPiecesOn(const DocCardContent& content, qint64 pageNumber) {
  std::vector<RectExtractData> onPage;
  for (const RectExtractData& data : content.rectExtractData)
    if (data.pageNumber == pageNumber) onPage.push_back(data);
  return piecesOf(onPage);
}

void paintTextLines(QPainter& canvas, const DocCardContent& content, const std::vector<QRectF>& lines,
                    const PageHighlightPainter::Page& page, bool darkMode, bool selected) {
  for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(lines))
    ExtractHighlightPainter::drawTextHighlight(canvas, line.translated(page.contentOrigin), QColor::fromRgba(content.color),
                                               resolveExtractDisplayStyle(content), selected ? 0.75 : 0.5, selected ? 1.5 : 1,
                                               blendOf(darkMode), darkMode, selected);
}

void paintRectPieces(QPainter& canvas, const DocCardContent& content, const std::vector<QRectF>& pieces,
                     const PageHighlightPainter::Page& page, bool darkMode, bool selected) {
  for (const QRectF& piece : pieces)
    ExtractHighlightPainter::drawRectHighlight(canvas, piece.translated(page.contentOrigin),
                                               QColor::fromRgba(content.color), resolveExtractDisplayStyle(content), blendOf(darkMode),
                                               darkMode, selected);
}

// An extraction's highlight on a page; selected ones stronger, with a
// thicker underline further down.
void paintExtract(QPainter& canvas, const DocCardContent& content, const PageHighlightPainter::Page& page,
                  bool darkMode, bool selected) {
  if (content.type == EPickType::textExtract) {
    paintTextLines(canvas, content, textBoundsOn(content, page.pageNumber), page, darkMode, selected);
  } else {
    paintRectPieces(canvas, content, rectPiecesOn(content, page.pageNumber), page, darkMode, selected);
  }
}

// A handle: a line along the text's edge and a dot at its far end.
void paintHandle(QPainter& canvas, QPointF from, QPointF dot, double width) {
  const QColor color = QColor::fromRgba(PageHighlightPainter::handleColor);
  canvas.setPen(QPen(color, width));
  canvas.drawLine(from, dot);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(color);
  canvas.drawEllipse(dot, 4.5, 4.5);
}

}  // namespace

void PageHighlightPainter::paintStartHandle(QPainter& canvas, const QRectF& first) {
  paintHandle(canvas, {first.left() - 0.5, first.bottom()}, {first.left() - 0.5, first.top() - 12}, 1.5);
}

void PageHighlightPainter::paintEndHandle(QPainter& canvas, const QRectF& last) {
  paintHandle(canvas, {last.right() + 0.5, last.top()}, {last.right() + 0.5, last.bottom() + 12}, 2.0);
}

PageHighlightPainter::PageHighlightPainter(std::shared_ptr<TextSearchController> search,
                                           std::shared_ptr<PdfCardController> cards)
    : _search(std::move(search)), _cards(std::move(cards)) {}

void PageHighlightPainter::paintUnderText(QPainter& canvas, const QRectF& pageRect, const Page& page, bool darkMode,
                                          bool paintsSelectedExtract) const {
  canvas.save();
  canvas.setClipRect(pageRect, Qt::IntersectClip);
  _paintSearchHits(canvas, page, darkMode);
  _paintOtherExtracts(canvas, page, darkMode);
  if (const auto selected = paintsSelectedExtract ? _selectedExtract(page) : nullptr)
    paintExtract(canvas, selected->content, page, darkMode, true);
  canvas.restore();
}

void PageHighlightPainter::_paintSearchHits(QPainter& canvas, const Page& page, bool darkMode) const {
  if (!_search) return;
  const std::optional<TextMatchInfo> current = _search->currentMatch.value();
  std::vector<SearchHitPainter::PageHit> hits;
  for (const TextMatchInfo& match : _search->searchResults()) {
    // Hits of other documents of a wider search stay off this one's pages.
    if (match.type != TextSearchResultType::pdfText || match.filePathName != page.filePathName ||
        match.pageNumber != page.position)
      continue;
    hits.push_back({match.rects, current == match});
  }
  SearchHitPainter::paint(canvas, page.contentOrigin, hits, darkMode);
}

void PageHighlightPainter::_paintOtherExtracts(QPainter& canvas, const Page& page, bool darkMode) const {
  if (!_cards) return;
  // The store answers for the page alone and leaves the selected one out.
  for (const auto& [content, lines] : _cards->getTextExtractHightLightRect(page.filePathName, page.pageNumber))
    paintTextLines(canvas, content->content, lines, page, darkMode, false);
  for (const auto& [content, rects] : _cards->getRectExtract(page.filePathName, page.pageNumber))
    paintRectPieces(canvas, content->content, piecesOf(rects), page, darkMode, false);
}

std::shared_ptr<DocCardContentEx> PageHighlightPainter::_selectedExtract(const Page& page) const {
  const auto selected = _cards ? _cards->selectedContent() : nullptr;
  if (!selected || selected->content.filePathName != page.filePathName || !isExtract(selected->content)) return nullptr;
  return selected;
}

void PageHighlightPainter::paintSelectedExtractHandles(QPainter& canvas, const QRectF& pageRect, const Page& page,
                                                       double zoom, const PageToCanvas& pageToCanvas) const {
  const auto selected = _selectedExtract(page);
  if (!selected) return;
  const DocCardContent& content = selected->content;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  if (content.type == EPickType::textExtract) {
    const std::vector<QRectF> bounds = textBoundsOn(content, page.pageNumber);
    if (!bounds.empty() && !content.textExtractData.empty()) {
      // The start shows on the page the extraction begins on, the end on the one it ends on.
      if (content.textExtractData.front().pageNumber == page.pageNumber)
        paintStartHandle(canvas, bounds.front().translated(page.contentOrigin));
      if (content.textExtractData.back().pageNumber == page.pageNumber)
        paintEndHandle(canvas, bounds.back().translated(page.contentOrigin));
    }
  } else if (!content.rectExtractData.empty() && !content.rectExtractData.front().rect.empty() &&
             !content.rectExtractData.back().rect.empty()) {
    const RectExtractPos& first = content.rectExtractData.front().rect.front();
    const RectExtractPos& last = content.rectExtractData.back().rect.back();
    const QRectF whole(pageToCanvas(first.offset, content.rectExtractData.front().pageNumber),
                       pageToCanvas(last.offset + QPointF(last.width, last.height),
                                    content.rectExtractData.back().pageNumber));
    if (whole.top() <= pageRect.bottom() && whole.bottom() >= pageRect.top())
      DrawObjectTransformHelpers::drawCornerSelectionHandles(canvas, whole, zoom);
  }
  canvas.restore();
}
