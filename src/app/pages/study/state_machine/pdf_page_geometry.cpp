/*
 * Converts between points on the viewer's document plane and points on single pages. Two
 * numberings meet here: the layout and the viewer count pages by 1-based position, while callers
 * use stored page numbers. Lookups therefore run over positions, and onPage translates to the
 * stored number only when a result is made. Each public function returns nothing while the viewer
 * is not ready.
 */
#include "pages/study/state_machine/pdf_page_geometry.h"

#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/pdf_view_page_layout.h"

namespace pdf_page_geometry {
namespace {

// The stored page number of the layout's page at a 1-based position.
int storedPageAt(const PdfPageLayout& layout, int position) {
  // Without orderedPages, or past its end, the position itself serves as the page number.
  if (layout.orderedPages && position - 1 < int(layout.orderedPages->size()))
    return storedPageNumberOf(*layout.orderedPages->at(position - 1));
  return position;
}

// Scans from the first page, as the stored number gives no direct index into the layout.
std::optional<int> positionOf(const PdfPageLayout& layout, int pageNumber) {
  const int count = int(layout.pageRects.size());
  for (int position = 1; position <= count; ++position)
    if (storedPageAt(layout, position) == pageNumber) return position;
  return std::nullopt;
}

PagePoint onPage(const PdfViewerController& viewer, QPointF document, int position) {
  const PdfPageLayout& layout = viewer.layout();
  // Subtracts the page's origin: with the origin at (20, 1000), the document point (120, 1050)
  // becomes (100, 50) on the page.
  return {storedPageAt(layout, position), document - viewer.defaultToDocument(QPointF(), position)};
}

}  // namespace

std::optional<PagePoint> pageUnderGlobal(const PdfViewerController& viewer, QPointF global) {
  if (!viewer.isReady()) return std::nullopt;
  const std::optional<QPointF> document = viewer.globalToDocument(global);
  if (!document) return std::nullopt;
  const PdfPageLayout& layout = viewer.layout();
  for (int position = 1; position <= int(layout.pageRects.size()); ++position) {
    const QRectF& rect = layout.pageRects[position - 1];
    // A page without width is passed over, and a point in the gap between pages ends up with no
    // page.
    if (rect.width() > 0 && rect.contains(*document)) return onPage(viewer, *document, position);
  }
  return std::nullopt;
}

std::optional<QPointF> pageOriginInDocument(const PdfViewerController& viewer, int pageNumber) {
  if (!viewer.isReady()) return std::nullopt;
  const std::optional<int> position = positionOf(viewer.layout(), pageNumber);
  if (!position) return std::nullopt;
  // The viewer expects the position here, not the stored number.
  return viewer.defaultToDocument(QPointF(), *position);
}

std::optional<PagePoint> pageForDocumentPoint(const PdfViewerController& viewer, QPointF document) {
  if (!viewer.isReady()) return std::nullopt;
  const PdfPageLayout& layout = viewer.layout();
  const int count = int(layout.pageRects.size());
  if (count == 0) return std::nullopt;
  // Stays at the last page when the point lies below every bottom edge.
  int position = count;
  for (int n = 1; n <= count; ++n) {
    // With bottoms at 800 and 1620, y = 800 gives page 1 and y = 810, in the gap, gives page 2.
    // Only y counts, so a point beside a page still lands on it.
    if (layout.pageRects[n - 1].bottom() >= document.y()) {
      position = n;
      break;
    }
  }
  if (layout.pageRects[position - 1].width() <= 0) return std::nullopt;
  return onPage(viewer, document, position);
}

std::optional<PagePoint> largestVisiblePageCenter(const PdfViewerController& viewer) {
  if (!viewer.isReady()) return std::nullopt;
  const QRectF visible = viewer.visibleRect();
  const PdfPageLayout& layout = viewer.layout();
  std::optional<int> largest;
  QRectF largestPart;
  for (int position = 1; position <= int(layout.pageRects.size()); ++position) {
    const QRectF part = layout.pageRects[position - 1].intersected(visible);
    if (part.isEmpty()) continue;
    // Compares areas strictly, so that of equal parts the earlier page stays.
    if (!largest || part.width() * part.height() > largestPart.width() * largestPart.height()) {
      largest = position;
      largestPart = part;
    }
  }
  if (!largest) return std::nullopt;
  return onPage(viewer, largestPart.center(), *largest);
}

}  // namespace pdf_page_geometry
