#pragma once

#include "database/models/study_document.h"

#include <QStringList>

#include <memory>
#include <optional>

class DocumentController;
class PageInfo;
class PdfViewerController;

// The PDF document of the active viewport as a page edit sees it: its
// record, its ready viewer, the current page and the page order the user
// acts on, which the page commands compare with the stored one.
struct PageEditTarget {
  StudyDocument document;
  std::shared_ptr<PdfViewerController> viewer;
  // 1-based, clamped into the page count; 1 when the viewer has none.
  int currentPage = 1;
  // One stable key per viewer page, in view order.
  QStringList pageKeys;

  // None unless a PDF document is active and its viewer is ready.
  static std::optional<PageEditTarget> active(DocumentController& documents);

  int pageCount() const { return int(pageKeys.size()); }
  // The viewer's entry of the current page.
  std::shared_ptr<PageInfo> currentEntry() const;
  QString currentKey() const { return pageKeys.at(currentPage - 1); }
};
