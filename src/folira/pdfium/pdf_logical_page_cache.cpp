/*
 * Swaps newly built logical pages for those of the previous call where they stand for the same
 * thing. Each call compares the page order with the remembered one, looks up entries by stable
 * key, and then replaces the remembered table with the current one.
 */
#include "folira/pdfium/pdf_logical_page_cache.h"

#include "folira/pdfium/pdf_logical_page.h"

namespace {

bool sameEntry(const PdfLogicalPage& kept, const PdfLogicalPage& fresh) {
  // Innermost pages are compared by object identity, so a reopened document's pages do not match.
  return kept.pageNumber() == fresh.pageNumber() && kept.innermostPage() == fresh.innermostPage();
}

}  // namespace

std::vector<std::shared_ptr<PageInfo>> PdfLogicalPageCache::reuse(
    const std::vector<std::shared_ptr<PageInfo>>& pages,
    std::optional<std::vector<QString>> pageOrder) {
  // Must be compared before the next line overwrites the remembered order.
  const bool sameOrder = pageOrder == _pageOrder;
  _pageOrder = std::move(pageOrder);
  std::unordered_map<QString, std::shared_ptr<PdfLogicalPage>> table;
  std::vector<std::shared_ptr<PageInfo>> result;
  result.reserve(pages.size());
  for (const std::shared_ptr<PageInfo>& page : pages) {
    auto fresh = std::dynamic_pointer_cast<PdfLogicalPage>(page);
    if (!fresh) {
      result.push_back(page);
      continue;
    }
    const QString key = fresh->stablePageKey();
    std::shared_ptr<PdfLogicalPage> taken = fresh;
    if (sameOrder) {
      const auto old = _pages.find(key);
      if (old != _pages.end() && sameEntry(*old->second, *fresh)) taken = old->second;
    }
    // Entries absent from this list do not reach the new table and so lose the cache's hold on
    // them.
    table[key] = taken;
    result.push_back(taken);
  }
  _pages = std::move(table);
  return result;
}
