#pragma once

#include "folira/pdfium/page_info.h"

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class PdfLogicalPage;

// Keeps the logical page objects of a document view across relayouts, so
// that caches keyed by page object (rendered images, loaded text) stay
// valid while neither the page order nor the pages changed.
class PdfLogicalPageCache {
 public:
  // The list to show: an entry of the last layout is kept in place of a new
  // one when the order is unchanged and it has the same key, page number
  // and innermost page object; any change of order drops all reuse.
  std::vector<std::shared_ptr<PageInfo>> reuse(const std::vector<std::shared_ptr<PageInfo>>& pages,
                                               std::optional<std::vector<QString>> pageOrder);

 private:
  std::optional<std::vector<QString>> _pageOrder;
  std::unordered_map<QString, std::shared_ptr<PdfLogicalPage>> _pages;
};
