#pragma once

#include "database/models/study_document.h"
#include "database/models/study_document_outline.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// The outline tree of the document shown in the card side panel.
class StudyDocumentOutlineController {
 public:
  virtual ~StudyDocumentOutlineController() = default;

  // Places the entry among its siblings by page and stores it.
  virtual QCoro::Task<bool> insertUserOutlineAsync(StudyDocumentOutline entry) = 0;
  // Deletes the entry with every entry below it.
  virtual QCoro::Task<bool> deleteAsync(QString entryId) = 0;
  // Copies of the entry and its descendants in list order; empty when the
  // entry is not loaded.
  virtual std::vector<StudyDocumentOutline> subtreeSnapshot(const QString& entryId) const = 0;
  // True for no entries; false at the first insert that fails.
  virtual QCoro::Task<bool> restoreOutlinesAsync(std::vector<StudyDocumentOutline> entries) = 0;
  // The newest call wins; other documents than PDFs clear the tree.
  virtual QCoro::Task<void> loadForDocumentAsync(StudyDocument document) = 0;
};
