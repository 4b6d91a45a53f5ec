/*
 * Takes a snapshot of the active PDF viewport, with its page keys and current page, while the
 * viewer itself stays shared.
 */
#include "pages/study/page_edit_target.h"

#include "controllers/document_controller.h"
#include "folira/pdfium/page_info.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <algorithm>

std::optional<PageEditTarget> PageEditTarget::active(DocumentController& documents) {
  const auto document = documents.activatedDocument();
  const auto viewer = documents.getActivatePdfViewerController();
  if (!document || document->type != DocumentType::pdf || !viewer || !viewer->isReady()) return std::nullopt;
  PageEditTarget target{.document = *document, .viewer = viewer};
  for (const auto& page : viewer->logicalPages()) target.pageKeys << page->stablePageKey();
  // std::clamp needs its upper bound not below the lower one, so a viewer without pages still
  // gives page 1.
  target.currentPage = std::clamp(viewer->pageNumber().value_or(1), 1, std::max(1, target.pageCount()));
  return target;
}

std::shared_ptr<PageInfo> PageEditTarget::currentEntry() const {
  return viewer->logicalPages().at(currentPage - 1);
}
