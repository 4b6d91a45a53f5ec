/*
 * Finds a page's place in a layout, by rectangle or by position, and uses it to convert page
 * rectangles and look up page information. A failed lookup gives position 0, which pageIn answers
 * with null.
 */
#include "pages/study/state_machine/auto_extract_page_place.h"

#include "folira/pdfium/rect_extensions.h"

#include <algorithm>

AutoExtractPagePlace AutoExtractPagePlace::of(const PdfPageLayout& layout, const QRectF& pageLayout) {
  const auto found = std::find(layout.pageRects.begin(), layout.pageRects.end(), pageLayout);
  if (found == layout.pageRects.end()) return {};
  return at(layout, int(found - layout.pageRects.begin()) + 1);
}

AutoExtractPagePlace AutoExtractPagePlace::at(const PdfPageLayout& layout, int position) {
  if (position < 1 || position > int(layout.pageRects.size())) return {};
  return {position, layout.pageRects[std::size_t(position - 1)], layout.topForPage(position)};
}

QRectF AutoExtractPagePlace::placed(const QRectF& rect, const PdfPageLayout& layout) const {
  // The converted rectangle is still relative to its page, so the page's corner is added last:
  // (50, 100) on a page at (0, 1200) becomes (50, 1300).
  return RectExtensions::defaultToCurrentLayout(rect, layout.kuotuLeft, layout.kuotuRight, {.topExpand = topExpand})
      .translated(pageLayout.topLeft());
}

std::shared_ptr<PageInfo> AutoExtractPagePlace::pageIn(const PdfPageLayout::Pages& pages) const {
  if (position < 1 || position > int(pages.size())) return nullptr;
  return pages[std::size_t(position - 1)];
}
