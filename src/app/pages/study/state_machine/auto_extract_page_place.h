#pragma once

#include "folira/widgets/pdf_page_layout.h"

#include <QRectF>

#include <memory>

class PageInfo;

// Where one page lies in a viewer's layout: its place in the view order
// (1-based; 0 when the layout does not hold the rectangle) and its top
// expansion.
struct AutoExtractPagePlace {
  int position = 0;
  QRectF pageLayout;
  int topExpand = 0;

  static AutoExtractPagePlace of(const PdfPageLayout& layout, const QRectF& pageLayout);
  static AutoExtractPagePlace at(const PdfPageLayout& layout, int position);
  bool isLaidOut() const { return position > 0; }
  // A rectangle in the page's default coordinates on the document plane.
  QRectF placed(const QRectF& rect, const PdfPageLayout& layout) const;
  // The page's information from the viewer's pages, by place.
  std::shared_ptr<PageInfo> pageIn(const PdfPageLayout::Pages& pages) const;
};
