/*
 * Converts points between the document plane, a page's rectangle, its default coordinates and PDF
 * space, using only the layout and page passed in. The plain conversions shift by the rectangle's
 * corner and the kuotu offsets, or leave the work to OffsetExt. hitTest finds the page under a
 * document point, makes the point relative to that page's rectangle and sends it through
 * rectPointToPdf, which scales it, flips the y axis and undoes the page's rotation.
 */
#include "folira/widgets/pdf_viewer_coordinates.h"

#include "folira/pdfium/offset_ext.h"
#include "folira/pdfium/pdf_page.h"

namespace PdfViewerCoordinates {

namespace {

// Page 1 is index 0. The access is bounds-checked, so page 0, whose index wraps to a huge value,
// is rejected and not read out of range.
const QRectF& pageRect(const PdfPageLayout& layout, int pageNumber) {
  return layout.pageRects.at(static_cast<std::size_t>(pageNumber - 1));
}

// A point of the displayed (turned) page, measured from its visible origin
// with y upwards, back in the page's own unturned PDF space; the inverse of
// the turn that PdfRect::rotate gives the page's rectangles.
QPointF unturn(QPointF displayed, const PdfPage& page) {
  const int rotation = static_cast<int>(page.rotation());
  const bool turned = rotation % 2 == 1;
  // The page reports its size as displayed, so a quarter or three-quarter turn swaps the sides
  // back. A page displayed as 800 by 600 with rotation 1 is 600 by 800 unturned, and the displayed
  // point (100, 500) becomes (600 - 500, 100) = (100, 100).
  const double width0 = turned ? page.height() : page.width();
  const double height0 = turned ? page.width() : page.height();
  switch (rotation & 3) {
    case 1:
      return {width0 - displayed.y(), displayed.x()};
    case 2:
      return {width0 - displayed.x(), height0 - displayed.y()};
    case 3:
      return {displayed.y(), height0 - displayed.x()};
    default:
      return displayed;
  }
}

}  // namespace

QPointF documentToCurrent(const PdfPageLayout& layout, QPointF document, int pageNumber) {
  return document - pageRect(layout, pageNumber).topLeft();
}

std::optional<std::pair<QPointF, int>> documentToCurrent2(const PdfPageLayout& layout, QPointF document) {
  const int count = static_cast<int>(layout.pageRects.size());
  if (count == 0) return std::nullopt;
  int pageNumber = count;
  for (int n = 1; n <= count; ++n) {
    // Only y decides, and the pages are expected to run downwards in order. With page 1 ending at
    // 800 and page 2 starting at 820, y = 810 yields page 2 with an offset of -10, so callers must
    // accept points outside the rectangle.
    if (document.y() < pageRect(layout, n).bottom()) {
      pageNumber = n;
      break;
    }
  }
  return std::pair(documentToCurrent(layout, document, pageNumber), pageNumber);
}

QPointF defaultToCurrent(const PdfPageLayout& layout, QPointF defaultPoint, int pageNumber) {
  const QRectF& rect = pageRect(layout, pageNumber);
  return OffsetExt::defaultLayoutToCurrent(defaultPoint, layout.kuotuLeft, layout.kuotuRight,
                                           layout.topForPage(pageNumber), rect);
}

QPointF defaultToDocument(const PdfPageLayout& layout, QPointF defaultPoint, int pageNumber) {
  return defaultPoint + QPointF(layout.kuotuLeft, layout.topForPage(pageNumber)) +
         pageRect(layout, pageNumber).topLeft();
}

std::optional<QPointF> currentToDefault(const PdfPageLayout& layout, QPointF current, int pageNumber,
                                        const PageInfo* page) {
  return OffsetExt::currentLayoutToDefault(current, layout.kuotuLeft, layout.kuotuRight,
                                           layout.topForPage(pageNumber), pageRect(layout, pageNumber), page);
}

QPointF rectPointToPdf(QPointF inRect, QSizeF rectSize, const PdfPage& page, int kuotuLeft, int kuotuRight,
                       int kuotuTop) {
  // One scale serves both axes, taken from the page width plus the side kuotu values, so the
  // rectangle's width must not be zero. For a page 600 by 800 with 50 on each side and 40 on top,
  // drawn 350 wide, the scale is 2 and the point (100, 100) becomes (150, 640).
  const double scale = (page.width() + kuotuLeft + kuotuRight) / rectSize.width();
  const QPointF displayed(inRect.x() * scale - kuotuLeft, page.height() - (inRect.y() * scale - kuotuTop));
  // The visible origin belongs to the unturned page, so it is added after the turn is undone,
  // never before.
  return unturn(displayed, page) + QPointF(page.visibleLeft(), page.visibleBottom());
}

std::optional<PdfPageHitTestResult> hitTest(const PdfPageLayout& layout, const PdfPageLayout::Pages& pagesInViewOrder,
                                            QPointF document) {
  const std::size_t count = std::min(pagesInViewOrder.size(), layout.pageRects.size());
  for (std::size_t index = 0; index < count; ++index) {
    auto page = std::dynamic_pointer_cast<PdfPage>(pagesInViewOrder[index]);
    const QRectF& rect = layout.pageRects[index];
    // Left and top edges count as inside, right and bottom do not, so a point on an edge shared by
    // two pages hits just one of them. Entries that are not PDF pages are passed over, and the
    // first match in view order wins.
    if (!page || document.x() < rect.left() || document.x() >= rect.right() || document.y() < rect.top() ||
        document.y() >= rect.bottom())
      continue;
    const int pageNumber = static_cast<int>(index) + 1;
    const QPointF offset = rectPointToPdf(document - rect.topLeft(), rect.size(), *page, layout.kuotuLeft,
                                          layout.kuotuRight, layout.topForPage(pageNumber));
    return PdfPageHitTestResult{std::move(page), offset};
  }
  return std::nullopt;
}

}  // namespace PdfViewerCoordinates
