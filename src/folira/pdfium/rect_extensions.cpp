/*
 * Shifts a page rectangle by the left and top margins, then multiplies both axes by one scale
 * derived from widths alone.
 */
#include "folira/pdfium/rect_extensions.h"

#include "folira/pdfium/page_info.h"

#include <stdexcept>

namespace RectExtensions {

namespace {

double layoutScale(int leftExpand, int rightExpand, const LayoutOptions& options) {
  if (!options.scaledPageSize) return 1.0;
  // A given layout takes precedence over the page, and the expansions then no longer affect the
  // scale.
  if (options.layout) return options.scaledPageSize->width() / options.layout->width();
  if (!options.page)
    throw std::invalid_argument("defaultToCurrentLayout needs a layout or a page to scale by");
  return options.scaledPageSize->width() / (options.page->width() + leftExpand + rightExpand);
}

}  // namespace

QRectF defaultToCurrentLayout(const QRectF& rect, int leftExpand, int rightExpand,
                              const LayoutOptions& options) {
  // With page width 80, margins of 10 and a displayed width of 200, the scale is 2, so a left edge
  // at 5 lands at 30.
  const double scale = layoutScale(leftExpand, rightExpand, options);
  const int topExpand = options.topExpand;
  return QRectF(QPointF((rect.left() + leftExpand) * scale, (rect.top() + topExpand) * scale),
                QPointF((rect.right() + leftExpand) * scale, (rect.bottom() + topExpand) * scale));
}

}  // namespace RectExtensions
