#pragma once

#include "database/models/document_page_margin.h"
#include "database/models/study_set.h"

#include <QString>

#include <optional>
#include <vector>

// What the document view tells a page view about its document and place.
struct PdfViewSettings {
  // The document's PDF file, resolved in the study set's folder.
  QString filePath;
  // Points added beside every page, and above and below pages without a
  // margin of their own.
  int kuotuLeft = 0;
  int kuotuRight = 0;
  int kuotuTop = 0;
  int kuotuBottom = 0;
  std::optional<std::vector<QString>> pageOrder;
  DocumentPageMargins pageMargins;
  int viewportIndex = 0;
  // The visible tab of its viewport.
  bool isActive = true;
  QString filePathName;
  StudySet studySet;
};
