#pragma once

#include <QPointF>

#include <optional>

class PdfViewerController;

// Where the pages of a viewer lie on its document plane, for tools that
// store content in page coordinates (points from the top-left corner of a
// page without its expansion margins). Page numbers are the stored ones;
// the viewer's layout may place inserted pages between them. All of it
// needs a ready viewer.
namespace pdf_page_geometry {

struct PagePoint {
  int pageNumber;
  QPointF point;
};

// The page whose layout rectangle holds the global position, and the
// position in its page coordinates.
std::optional<PagePoint> pageUnderGlobal(const PdfViewerController& viewer, QPointF global);
// The document position of the page's point (0, 0); none for a page the
// layout does not hold.
std::optional<QPointF> pageOriginInDocument(const PdfViewerController& viewer, int pageNumber);
// The page a document point belongs to when it must land on one: the first
// page whose bottom is at or below it, else the last.
std::optional<PagePoint> pageForDocumentPoint(const PdfViewerController& viewer, QPointF document);
// The page that shows the largest part of itself in the viewer (the first
// of equal parts), and the centre of that part; none when no page shows.
std::optional<PagePoint> largestVisiblePageCenter(const PdfViewerController& viewer);

}  // namespace pdf_page_geometry
