#pragma once

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class PageInfo;

using PdfPageLayoutPages = std::vector<std::shared_ptr<PageInfo>>;

// Named arguments of a layout; expansions not given are zero.
struct PdfPageLayoutOptions {
  std::optional<PdfPageLayoutPages> exPages;
  std::vector<int> kuotuBottom;
  int kuotuLeft = 0;
  int kuotuRight = 0;
  std::vector<int> kuotuTop;
  std::optional<PdfPageLayoutPages> orderedPages;
};

// One placement of every page of a view order on the document plane: points
// at zoom 1, y downwards, origin at the top-left corner. Page number n
// (1-based) is pageRects[n - 1]; a page's rectangle includes its expansion
// margins (kuotuLeft/kuotuRight for every page, kuotuTop/kuotuBottom per page).
class PdfPageLayout {
 public:
  using Pages = PdfPageLayoutPages;
  using Options = PdfPageLayoutOptions;

  PdfPageLayout(std::vector<QRectF> pageRects, QSizeF documentSize, Options options = {});

  std::vector<QRectF> pageRects;
  QSizeF documentSize;
  std::optional<Pages> orderedPages;
  std::optional<Pages> exPages;
  int kuotuLeft;
  int kuotuRight;
  std::vector<int> kuotuTop;
  std::vector<int> kuotuBottom;

  // n is 1-based and must name a page of the layout (std::out_of_range).
  int topForPage(int pageNumber) const;
  int bottomForPage(int pageNumber) const;
  // The content of page n without its expansion margins.
  QRectF contentRect(int pageNumber) const;

  // Pages centred in one column with margin above, between and below them
  // and beside the widest page; no expansions.
  static PdfPageLayout layoutPages(const Pages& pages, double pageMargin);
};
