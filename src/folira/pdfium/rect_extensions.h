#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

class PageInfo;

namespace RectExtensions {

struct LayoutOptions {
  // The layout rectangle whose width the scale divides by; without it the
  // page width plus both expansions is used, and `page` must be given.
  std::optional<QRectF> layout{};
  const PageInfo* page = nullptr;
  // The displayed size; without it nothing is scaled.
  std::optional<QSizeF> scaledPageSize{};
  int topExpand = 0;
};

// A rectangle in default coordinates (relative to the unexpanded page) in
// the current layout coordinates, which include the page-expansion margins.
// Raises std::invalid_argument when the scale needs a page that is not given.
QRectF defaultToCurrentLayout(const QRectF& rect, int leftExpand, int rightExpand,
                              const LayoutOptions& options = {});

}  // namespace RectExtensions
