/*
 * Places pages in a single column and answers for each page's expansion margins. Page numbers are
 * 1-based throughout and checked on access, so a wrong number throws instead of reading beyond a
 * list.
 */
#include "folira/widgets/pdf_page_layout.h"

#include "folira/pdfium/page_info.h"

#include <algorithm>
#include <stdexcept>

namespace {

// An empty list stands for no expansion and gets one zero per page; a given list is kept whatever
// its length.
std::vector<int> zerosUnlessGiven(std::vector<int> given, std::size_t count) {
  if (given.empty()) given.assign(count, 0);
  return given;
}

int entryForPage(const std::vector<int>& entries, int pageNumber) {
  if (pageNumber < 1 || pageNumber > static_cast<int>(entries.size()))
    throw std::out_of_range("page number outside the layout");
  return entries[static_cast<std::size_t>(pageNumber - 1)];
}

}  // namespace

// Members are initialised in declaration order, so pageRects must stay declared before kuotuTop
// and kuotuBottom, whose zero filling reads its size.
PdfPageLayout::PdfPageLayout(std::vector<QRectF> rects, QSizeF size, Options options)
    : pageRects(std::move(rects)),
      documentSize(size),
      orderedPages(std::move(options.orderedPages)),
      exPages(std::move(options.exPages)),
      kuotuLeft(options.kuotuLeft),
      kuotuRight(options.kuotuRight),
      kuotuTop(zerosUnlessGiven(std::move(options.kuotuTop), pageRects.size())),
      kuotuBottom(zerosUnlessGiven(std::move(options.kuotuBottom), pageRects.size())) {}

int PdfPageLayout::topForPage(int pageNumber) const { return entryForPage(kuotuTop, pageNumber); }

int PdfPageLayout::bottomForPage(int pageNumber) const {
  return entryForPage(kuotuBottom, pageNumber);
}

QRectF PdfPageLayout::contentRect(int pageNumber) const {
  // Page 0 turns into a huge index after the cast, which at() rejects with std::out_of_range.
  const QRectF& rect = pageRects.at(static_cast<std::size_t>(pageNumber - 1));
  return rect.adjusted(kuotuLeft, topForPage(pageNumber), -kuotuRight, -bottomForPage(pageNumber));
}

// With margin 10, pages of 100 x 200 and 60 x 50 get x 10 and 30 and y 10 and 220, in a document
// of 120 x 280. No pages give an empty column of 2 * margin by margin.
PdfPageLayout PdfPageLayout::layoutPages(const Pages& pages, double pageMargin) {
  double widest = 0;
  for (const auto& page : pages) widest = std::max(widest, page->width());
  std::vector<QRectF> rects;
  rects.reserve(pages.size());
  double y = pageMargin;
  for (const auto& page : pages) {
    const double x = (widest + 2 * pageMargin - page->width()) / 2;
    rects.emplace_back(x, y, page->width(), page->height());
    y += page->height() + pageMargin;
  }
  return PdfPageLayout(std::move(rects), QSizeF(widest + 2 * pageMargin, y));
}
