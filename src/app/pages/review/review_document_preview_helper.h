#pragma once

#include "folira/widgets/pdf_page_layout.h"
#include "services/review_resolved_content.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PageInfo;
class PdfPage;
class PdfPageResourceCache;

struct ReviewPdfLayoutResult {
  PdfPageLayout layout;
  // The page entries in layout order, as the layout holds them.
  std::vector<std::shared_ptr<PageInfo>> pages;
};

// The geometry of the answer's document preview: the page layout with the
// inserted pages, page order and page margins, where the anchor lies in
// document coordinates, and the marker rectangles of the answer's extract.
// Extract data is in default page coordinates (from a page's top-left
// corner without its margins).
class ReviewDocumentPreviewHelper {
 public:
  // Inserted pages that cannot be made show as blank pages of their size.
  static ReviewPdfLayoutResult buildLayout(const ReviewDocumentPreview& preview,
                                           const std::vector<std::shared_ptr<PdfPage>>& pdfPages, double pageMargin,
                                           const PdfPageResourceCache* resourceCache, const QString& studySetDirectory);
  // None when the anchor's pages are not laid out.
  static std::optional<QRectF> resolveAnchorRectInDocument(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                                           const PdfPageLayout& layout,
                                                           const ReviewDocumentPreview& preview);
  // The word boxes of the page merged into line markers, in default page
  // coordinates.
  static std::vector<QRectF> resolveTextMarkerRects(const std::vector<TextExtractData>& data, qint64 pageNumber);
  static QRectF resolveSelectedMarkerRect(const QRectF& rect, bool isTextExtract);
  // Where a page entry's default coordinates begin in document coordinates;
  // none for a page number that is not laid out.
  static std::optional<QPointF> pageOriginInDocument(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                                     const PdfPageLayout& layout, qint64 pageNumber);
};
