#pragma once

#include "folira/widgets/pdf_page_hit_test_result.h"
#include "folira/widgets/pdf_page_layout.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <utility>

// Conversions between the document plane, the current layout of a page (its
// rectangle's top-left corner, expansion margins inside) and the default
// coordinates of a page (its printed content's top-left corner). Page
// numbers are 1-based positions in the view order and must name a page of
// the layout.
class PdfPage;

namespace PdfViewerCoordinates {

QPointF documentToCurrent(const PdfPageLayout& layout, QPointF document, int pageNumber);
// The first page whose rectangle's bottom lies below the point, else the
// last page; none for a layout without pages.
std::optional<std::pair<QPointF, int>> documentToCurrent2(const PdfPageLayout& layout, QPointF document);
QPointF defaultToCurrent(const PdfPageLayout& layout, QPointF defaultPoint, int pageNumber);
QPointF defaultToDocument(const PdfPageLayout& layout, QPointF defaultPoint, int pageNumber);
// page is the entry of that number in the view order, when there is one; it
// scales by the page width over the rectangle width. None for a rectangle
// of zero width.
std::optional<QPointF> currentToDefault(const PdfPageLayout& layout, QPointF current, int pageNumber,
                                        const PageInfo* page);

// A point of a rectangle on which a PDF page is drawn (relative to the
// rectangle's top-left corner, the expansions inside it) in the page's own
// PDF coordinates: the inverse of the page's rotation is applied, so a
// point on a drawn character or link lies in that character's or link's
// PdfRect.
QPointF rectPointToPdf(QPointF inRect, QSizeF rectSize, const PdfPage& page, int kuotuLeft, int kuotuRight,
                       int kuotuTop);

// The PDF page (blank and picture pages are never hit) whose rectangle holds
// the document point, left and top edges included.
std::optional<PdfPageHitTestResult> hitTest(const PdfPageLayout& layout, const PdfPageLayout::Pages& pagesInViewOrder,
                                            QPointF document);

}  // namespace PdfViewerCoordinates
