/*
 * Narrows a snapshot to chosen pages by filtering its own page list, so the result keeps that
 * list's order whatever order the request has.
 */
#include "services/pdf_document_export_snapshot.h"

#include <algorithm>
#include <set>
#include <stdexcept>

PdfDocumentExportSnapshot PdfDocumentExportSnapshot::selectPages(
    const std::optional<std::vector<int>>& pageNumbers) const {
  if (!pageNumbers) return *this;
  // The set drops repeats: a request for 3, 1, 3 yields pages 1 and 3, once each.
  const std::set<int> chosen(pageNumbers->begin(), pageNumbers->end());
  const auto isPage = [this](int number) {
    return std::ranges::any_of(pages, [number](const PdfExportPageSnapshot& page) { return page.pageNumber == number; });
  };
  if (chosen.empty() || !std::ranges::all_of(chosen, isPage)) throw std::invalid_argument("请选择有效的导出页面");
  PdfDocumentExportSnapshot selected{document, studySetDir, sourcePdfPath, {}};
  for (const PdfExportPageSnapshot& page : pages)
    if (chosen.contains(page.pageNumber)) selected.pages.push_back(page);
  return selected;
}
