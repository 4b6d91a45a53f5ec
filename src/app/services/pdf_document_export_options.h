#pragma once

#include "services/pdf_document_export_mode.h"

#include <QString>

#include <optional>
#include <vector>

// What the export dialog answers.
struct PdfDocumentExportOptions {
  PdfDocumentExportMode mode = PdfDocumentExportMode::editable;
  bool keepTapes = false;
  // Always ends in ".pdf".
  QString fileName;
  // Ascending; none for every page.
  std::optional<std::vector<int>> selectedPageNumbers;
};
