#pragma once

#include "database/models/study_document_outline.h"

// One row of the outline tree as the side panel lists it.
struct StudyDocumentOutlineTreeItem {
  StudyDocumentOutline outline;
  // 0 for a top-level entry, the parent's depth + 1 below it.
  int depth = 0;
};
