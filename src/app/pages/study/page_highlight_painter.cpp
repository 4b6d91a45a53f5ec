/*
 * Collects the search hits and extractions that fall on one page and hands them to the layer cache
 * as a callback, together with a summary of the state they derive from. The cache asks for new
 * marks when that summary is missing or changed, so whatever the collecting code reads must also
 * show in the summary. The handles of the selected extraction bypass the cache and are drawn
 * directly. Search hits are matched by view position, extractions by stored page number.
 */
#include "pages/study/page_highlight_painter.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/text_search_controller.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "pages/study/page_highlight_layer_cache.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include <QPainter>

namespace {

// The selected content may be of another type, and addExtract treats whatever is not text as a
// rectangle, so this check has to come before it.
bool isExtract(const DocCardContent& content) {
  return content.type == EPickType::textExtract || content.type == EPickType::rectangleExtract;
}

// The rectangles keep the order of the runs, which the handles rely on: they take the front as the
// start of the text and the back as its end. Empty when no run lies on the page.
std::vector<QRectF> textBoundsOn(const DocCardContent& content, qint64 pageNumber) {
  std::vector<QRectF> bounds;
  for (const TextExtractData& run : content.textExtractData)
    if (run.pageNumber == pageNumber) bounds.insert(bounds.end(), run.bounds.begin(), run.bounds.end());
  return bounds;
}

// Page numbers are lost in the flat list, so callers pick the page's data beforehand.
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

void addTextLines(PageHighlightMarks& marks, const DocCardContent& content, const std::vector<QRectF>& lines,
                  const PageHighlightPainter::Page& page, bool selected) {
  // Lines are merged in page coordinates and then moved by contentOrigin. The marks therefore hold
  // canvas positions, and a page that moves needs new ones, which is why the origin is part of the
  // sources.
  for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(lines))
    marks.extracts.push_back({.kind = PageHighlightMarks::Extract::Kind::textLine,
                              .rect = line.translated(page.contentOrigin),
                              .color = content.color,
                              .style = resolveExtractDisplayStyle(content),
                              .selected = selected});
}

void addRectPieces(PageHighlightMarks& marks, const DocCardContent& content, const std::vector<QRectF>& pieces,
                   const PageHighlightPainter::Page& page, bool selected) {
  for (const QRectF& piece : pieces)
    marks.extracts.push_back({.kind = PageHighlightMarks::Extract::Kind::rectPiece,
                              .rect = piece.translated(page.contentOrigin),
                              .color = content.color,
                              .style = resolveExtractDisplayStyle(content),
                              .selected = selected});
}

// An extraction's marks on a page.
void addExtract(PageHighlightMarks& marks, const DocCardContent& content, const PageHighlightPainter::Page& page,
                bool selected) {
  if (content.type == EPickType::textExtract) {
    addTextLines(marks, content, textBoundsOn(content, page.pageNumber), page, selected);
  } else {
    addRectPieces(marks, content, rectPiecesOn(content, page.pageNumber), page, selected);
  }
}

// A handle: a line along the text's edge and a dot at its far end.
void paintHandle(QPainter& canvas, QPointF from, QPointF dot, double width) {
  // Pen and brush stay changed afterwards, so a caller that goes on painting saves the canvas
  // around this.
  const QColor color = QColor::fromRgba(PageHighlightPainter::handleColor);
  canvas.setPen(QPen(color, width));
  canvas.drawLine(from, dot);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(color);
  canvas.drawEllipse(dot, 4.5, 4.5);
}

}  // namespace

void PageHighlightPainter::paintStartHandle(QPainter& canvas, const QRectF& first) {
  // For a rectangle with left 50, top 100 and bottom 120 the line runs at x 49.5 from 120 up to
  // 88, with the dot centred at 88, clear above the text.
  paintHandle(canvas, {first.left() - 0.5, first.bottom()}, {first.left() - 0.5, first.top() - 12}, 1.5);
}

void PageHighlightPainter::paintEndHandle(QPainter& canvas, const QRectF& last) {
  // Mirrors the start handle: with right 200, top 100 and bottom 120 the line runs at x 200.5 from
  // 100 down to 132, where the dot sits.
  paintHandle(canvas, {last.right() + 0.5, last.top()}, {last.right() + 0.5, last.bottom() + 12}, 2.0);
}

PageHighlightPainter::PageHighlightPainter(std::shared_ptr<TextSearchController> search,
                                           std::shared_ptr<PdfCardController> cards)
    : _search(std::move(search)), _cards(std::move(cards)), _layers(std::make_unique<PageHighlightLayerCache>()) {}

// Defined here because the header only declares PageHighlightLayerCache, and the unique_ptr needs
// the complete type to delete it.
PageHighlightPainter::~PageHighlightPainter() = default;

void PageHighlightPainter::paintUnderText(QPainter& canvas, const QRectF& pageRect, const Page& page, bool darkMode,
                                          bool paintsSelectedExtract) const {
  // The callback captures the arguments by reference, so it is valid only during this call and
  // must not be kept by the cache.
  _layers->paint(canvas, pageRect, {page.filePathName, page.position},
                 _sourcesOf(page, darkMode, paintsSelectedExtract), [&] {
                   PageHighlightMarks marks{.darkMode = darkMode, .hitOrigin = page.contentOrigin};
                   _addSearchHits(marks, page);
                   _addOtherExtracts(marks, page);
                   // Added last, so the selected extraction is blended over the others.
                   if (const auto selected = paintsSelectedExtract ? _selectedExtract(page) : nullptr)
                     addExtract(marks, selected->content, page, true);
                   return marks;
                 });
}

std::optional<PageHighlightMarks::Sources> PageHighlightPainter::_sourcesOf(const Page& page, bool darkMode,
                                                                            bool paintsSelectedExtract) const {
  PageHighlightMarks::Sources sources{.darkMode = darkMode,
                                      .paintsSelectedExtract = paintsSelectedExtract,
                                      .contentOrigin = page.contentOrigin,
                                      .pageNumber = page.pageNumber};
  if (_cards) {
    const auto* contents = _cards->contentsOnPage(page.filePathName, page.pageNumber);
    // Without a content list there is nothing to compare, and no sources means the marks are made
    // again.
    if (!contents) return std::nullopt;
    // The pointer tells which content it is, the version whether it was changed in place; neither
    // alone would reveal both.
    for (const auto& content : *contents) sources.contentVersions.emplace_back(content.get(), content->version.value());
    // Recorded apart from the list because a mere change of selection already alters the marks:
    // one extraction turns from plain to selected and another back.
    if (const auto selected = _cards->selectedContent())
      sources.selected = {selected.get(), selected->version.value()};
  }
  if (_search) {
    sources.searchRevision = _search->searchResultsRevision.value();
    // The current hit is compared on its own, since it decides which hit is marked and can differ
    // while the list of results is the same.
    sources.currentHit = _search->currentMatch.value();
  }
  return sources;
}

void PageHighlightPainter::_addSearchHits(PageHighlightMarks& marks, const Page& page) const {
  if (!_search) return;
  const std::optional<TextMatchInfo> current = _search->currentMatch.value();
  for (const TextMatchInfo& match : _search->searchResults()) {
    // Hits of other documents of a wider search stay off this one's pages.
    if (match.type != TextSearchResultType::pdfText || match.filePathName != page.filePathName ||
        match.pageNumber != page.position)
      continue;
    // With no current match the optional is empty and equals no hit, so none is marked as current.
    marks.hits.push_back({match.rects, current == match});
  }
}

void PageHighlightPainter::_addOtherExtracts(PageHighlightMarks& marks, const Page& page) const {
  if (!_cards) return;
  // The store answers for the page alone and leaves the selected one out.
  for (const auto& [content, lines] : _cards->getTextExtractHightLightRect(page.filePathName, page.pageNumber))
    addTextLines(marks, content->content, lines, page, false);
  for (const auto& [content, rects] : _cards->getRectExtract(page.filePathName, page.pageNumber))
    addRectPieces(marks, content->content, piecesOf(rects), page, false);
}

// Only the document is compared, not the page. Under the text, addExtract filters by page and adds
// nothing elsewhere; the handles need the extraction on other pages too, because a rectangle frame
// can span several.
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
    // Bounds of this page alone, so a text running from page 3 to page 5 gets its start handle on
    // 3, its end handle on 5 and none on 4.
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
    // The frame goes from the top left of the first piece to the bottom right of the last, each
    // converted with its own page number. A last piece at (40, 60), 100 wide and 20 high, gives
    // the page point (140, 80).
    const QRectF whole(pageToCanvas(first.offset, content.rectExtractData.front().pageNumber),
                       pageToCanvas(last.offset + QPointF(last.width, last.height),
                                    content.rectExtractData.back().pageNumber));
    // Drawn on each page the frame touches vertically: a frame from 300 to 900 reaches a page from
    // 800 to 1600, since 300 <= 1600 and 900 >= 800.
    if (whole.top() <= pageRect.bottom() && whole.bottom() >= pageRect.top())
      DrawObjectTransformHelpers::drawCornerSelectionHandles(canvas, whole, zoom);
  }
  canvas.restore();
}
