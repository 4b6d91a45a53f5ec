/*
 * Rectangle helpers for the spatial index: the finiteness check, the ordered edges it compares and
 * keys by, and the text for its error messages.
 */
#include "utils/spatial_index.h"

namespace spatial_index_detail {

bool isFinite(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom());
}

Edges normalize(const QRectF& rect) {
  // A negative width is unfolded: left 10 with width -4 gives edges 6 and 10.
  return {std::min(rect.left(), rect.right()), std::min(rect.top(), rect.bottom()),
          std::max(rect.left(), rect.right()), std::max(rect.top(), rect.bottom())};
}

QString describe(const QRectF& rect) {
  return QStringLiteral("%1, %2, %3, %4").arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom());
}

}  // namespace spatial_index_detail
