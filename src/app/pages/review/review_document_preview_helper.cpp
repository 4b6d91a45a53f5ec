/*
 * Computes the page layout of a preview and places extract data on it. Layout building copies the
 * preview's view settings into the form the study page's builder takes, and returns the layout
 * together with its page entries in the same order. Anchor lookups depend on that pairing: a page
 * number is searched in the entries, and its index selects the page rectangle and top expansion.
 * Text markers are worked out apart from the layout, by grouping a page's word boxes into lines
 * and joining neighbours.
 */
#include "pages/review/review_document_preview_helper.h"

#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/pdf_view_settings.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN or infinite edge would upset the sorting and merging that follow, and an empty box has no
// height to compare.
bool isFiniteNonEmpty(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom()) && rect.left() < rect.right() && rect.top() < rect.bottom();
}

// The result is negative when the boxes are apart vertically, and then it never reaches the half
// height asked for below.
double verticalOverlap(const QRectF& a, const QRectF& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
}

// The line must hold at least one box. Going from left to right, a gap wider than the taller of
// the two neighbours starts a new marker: with boxes 10 high, one that ends at 50 is joined by a
// box starting at 58 but not by one starting at 62.
std::vector<QRectF> mergedLine(std::vector<QRectF> line) {
  std::sort(line.begin(), line.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
  std::vector<QRectF> merged;
  QRectF current = line.front();
  for (std::size_t i = 1; i < line.size(); ++i) {
    const QRectF& next = line[i];
    if (next.left() - current.right() > std::max(current.height(), next.height())) {
      merged.push_back(current);
      current = next;
    } else {
      current = current.united(next);
    }
  }
  merged.push_back(current);
  return merged;
}

std::optional<QPointF> rectPieceTopLeft(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                        const PdfPageLayout& layout, qint64 pageNumber, const RectExtractPos& pos) {
  const auto origin = ReviewDocumentPreviewHelper::pageOriginInDocument(pages, layout, pageNumber);
  if (!origin) return std::nullopt;
  return *origin + pos.offset;
}

// The rectangle runs from the top-left corner of the first piece to the bottom-right corner of the
// last, so it covers an extract that crosses pages. Both end pages must be laid out. Normalizing
// keeps width and height from being negative when the last piece lies left of or above the first.
std::optional<QRectF> resolveRectAnchorRectInDocument(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                                      const PdfPageLayout& layout,
                                                      const std::vector<RectExtractData>& data) {
  if (data.empty() || data.front().rect.empty() || data.back().rect.empty()) return std::nullopt;
  const RectExtractPos& first = data.front().rect.front();
  const RectExtractPos& last = data.back().rect.back();
  const auto a = rectPieceTopLeft(pages, layout, data.front().pageNumber, first);
  const auto b = rectPieceTopLeft(pages, layout, data.back().pageNumber, last);
  if (!a || !b) return std::nullopt;
  return QRectF(*a, *b + QPointF(last.width, last.height)).normalized();
}

// Only the first and last character boxes count; lines between them may reach further to either
// side than the result.
std::optional<QRectF> resolveTextAnchorRectInDocument(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                                      const PdfPageLayout& layout,
                                                      const std::vector<TextExtractData>& data) {
  if (data.empty()) return std::nullopt;
  const TextExtractData& first = data.front();
  const TextExtractData& last = data.back();
  const auto a = ReviewDocumentPreviewHelper::pageOriginInDocument(pages, layout, first.pageNumber);
  const auto b = ReviewDocumentPreviewHelper::pageOriginInDocument(pages, layout, last.pageNumber);
  if (!a || !b) return std::nullopt;
  return first.firstCharRect.translated(*a).united(last.lastChartRect.translated(*b));
}

}  // namespace

ReviewPdfLayoutResult ReviewDocumentPreviewHelper::buildLayout(const ReviewDocumentPreview& preview,
                                                               const std::vector<std::shared_ptr<PdfPage>>& pdfPages,
                                                               double pageMargin,
                                                               const PdfPageResourceCache* resourceCache,
                                                               const QString& studySetDirectory) {
  PdfViewSettings settings;
  // The expansions lose their fraction here: 12.7 becomes 12. The painters cast the left one in
  // the same way when they have no layout.
  settings.kuotuLeft = static_cast<int>(preview.kuotuLeft);
  settings.kuotuRight = static_cast<int>(preview.kuotuRight);
  settings.kuotuTop = static_cast<int>(preview.kuotuTop);
  settings.kuotuBottom = static_cast<int>(preview.kuotuBottom);
  if (preview.pageOrder) settings.pageOrder = std::vector<QString>(preview.pageOrder->begin(), preview.pageOrder->end());
  settings.pageMargins = preview.pageMargins;
  settings.filePathName = preview.filePathName;
  PdfViewPageLayout::Inputs inputs{pdfPages, preview.scene.exPages, &settings, studySetDirectory, resourceCache,
                                   nullptr,  pageMargin};
  PdfViewPageLayout built = PdfViewPageLayout::build(inputs);
  return {std::move(built.layout), std::move(built.pages)};
}

// The entries and the layout's page rectangles must come from the same build, since the index
// found in one is used in the other. The top expansion is asked for by a position that counts from
// 1.
std::optional<QPointF> ReviewDocumentPreviewHelper::pageOriginInDocument(
    const std::vector<std::shared_ptr<PageInfo>>& pages, const PdfPageLayout& layout, qint64 pageNumber) {
  const auto entry = std::find_if(pages.begin(), pages.end(),
                                  [&](const auto& page) { return storedPageNumberOf(*page) == pageNumber; });
  const auto index = static_cast<std::size_t>(entry - pages.begin());
  if (entry == pages.end() || index >= layout.pageRects.size()) return std::nullopt;
  const int position = static_cast<int>(index) + 1;
  return layout.pageRects[index].topLeft() + QPointF(layout.kuotuLeft, layout.topForPage(position));
}

std::optional<QRectF> ReviewDocumentPreviewHelper::resolveAnchorRectInDocument(
    const std::vector<std::shared_ptr<PageInfo>>& pages, const PdfPageLayout& layout,
    const ReviewDocumentPreview& preview) {
  if (preview.anchor.type == ReviewDocumentAnchorType::rectangleExtract)
    return resolveRectAnchorRectInDocument(pages, layout, preview.anchor.rectExtractData);
  return resolveTextAnchorRectInDocument(pages, layout, preview.anchor.textExtractData);
}

std::vector<QRectF> ReviewDocumentPreviewHelper::resolveTextMarkerRects(const std::vector<TextExtractData>& data,
                                                                        qint64 pageNumber) {
  std::vector<QRectF> boxes;
  for (const TextExtractData& piece : data)
    if (piece.pageNumber == pageNumber)
      for (const QRectF& box : piece.bounds)
        if (isFiniteNonEmpty(box)) boxes.push_back(box);
  // Boxes are ordered by vertical centre and then by left edge, so the box that opens a line is
  // the one whose centre is highest.
  std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) {
    return a.center().y() != b.center().y() ? a.center().y() < b.center().y() : a.left() < b.left();
  });
  std::vector<std::vector<QRectF>> lines;
  for (const QRectF& box : boxes) {
    // A box joins the first line whose opening box it overlaps by at least half of the lower
    // height. A box from 0 to 10 and one from 6 to 12 overlap by 4, and half of 6 is 3, so they
    // share a line. Comparing with the opening box alone keeps a slanted run from pulling line
    // after line into one.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::vector<QRectF>& candidate) {
      const QRectF& head = candidate.front();
      return verticalOverlap(head, box) >= std::min(head.height(), box.height()) / 2;
    });
    if (line == lines.end())
      lines.push_back({box});
    else
      line->push_back(box);
  }
  std::vector<QRectF> markers;
  for (auto& line : lines)
    for (const QRectF& marker : mergedLine(std::move(line))) markers.push_back(marker);
  return markers;
}

// Text markers grow only sideways, so that markers of adjacent lines do not run into each other;
// rectangle markers grow by 2 on all sides.
QRectF ReviewDocumentPreviewHelper::resolveSelectedMarkerRect(const QRectF& rect, bool isTextExtract) {
  return isTextExtract ? rect.adjusted(-2, 0, 2, 0) : rect.adjusted(-2, -2, 2, 2);
}
