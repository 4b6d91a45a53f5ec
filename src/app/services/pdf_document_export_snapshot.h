#pragma once

#include "database/models/study_document.h"
#include "services/pdf_export_page_snapshot.h"

#include <QString>

#include <optional>
#include <vector>

// A document's pages as an export sees them, ascending by page number.
struct PdfDocumentExportSnapshot {
  StudyDocument document;
  // Stored relative paths resolve against it.
  QString studySetDir;
  QString sourcePdfPath;
  std::vector<PdfExportPageSnapshot> pages;

  // Only those pages, in this snapshot's order; none keeps every page.
  // Raises std::invalid_argument "请选择有效的导出页面" for an empty list or
  // a number that no page has.
  PdfDocumentExportSnapshot selectPages(const std::optional<std::vector<int>>& pageNumbers) const;
};
