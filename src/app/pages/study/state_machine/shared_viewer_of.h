#pragma once

#include "controllers/document_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"

#include <memory>

// The document controller's own pointer to a viewer a tool was handed by
// reference, so that a tool can keep it without outliving it; null when
// the document controller does not hold it.
inline std::shared_ptr<PdfViewerController> sharedViewerOf(DocumentController* documents,
                                                           const QString& filePathName,
                                                           const PdfViewerController& controller) {
  if (!documents) return nullptr;
  for (const auto& viewer : documents->getPdfViewerControllers(filePathName))
    if (viewer.get() == &controller) return viewer;
  return nullptr;
}
