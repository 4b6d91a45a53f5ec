/*
 * Converts points between a page's default coordinates and an expanded, possibly scaled layout.
 */
#include "folira/pdfium/offset_ext.h"

#include "folira/pdfium/page_info.h"
#include "folira/pdfium/rect_extensions.h"

namespace OffsetExt {

QPointF defaultLayoutToCurrent(const QPointF& point, int leftExpand, int rightExpand, int topExpand,
                               const QRectF& layout) {
  // With the layout's own size as the scaled page size, nothing is scaled.
  const RectExtensions::LayoutOptions options{
      .layout = layout, .scaledPageSize = layout.size(), .topExpand = topExpand};
  return RectExtensions::defaultToCurrentLayout(QRectF(point, QSizeF()), leftExpand, rightExpand,
                                                options)
      .topLeft();
}

std::optional<QPointF> currentLayoutToDefault(const QPointF& point, int leftExpand, int rightExpand,
                                              int topExpand, const QRectF& layout,
                                              const PageInfo* page) {
  if (layout.width() == 0) return std::nullopt;
  // A 600-point page with 50 added left and right, shown 350 wide, has scale 2, so x 100 becomes
  // 200 - 50 = 150.
  const double scale = page ? (page->width() + leftExpand + rightExpand) / layout.width() : 1.0;
  return QPointF(point.x() * scale - leftExpand, point.y() * scale - topExpand);
}

}  // namespace OffsetExt
