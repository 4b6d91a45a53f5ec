#pragma once

#include "database/models/study_document.h"
#include "database/models/study_document_bookmark.h"

#include <QCoroTask>
#include <QString>

// The page bookmarks of the document shown in the card side panel.
class StudyDocumentBookmarkController {
 public:
  virtual ~StudyDocumentBookmarkController() = default;

  virtual QCoro::Task<bool> insertBookmarkAsync(StudyDocumentBookmark bookmark) = 0;
  // False when the loaded list holds no bookmark with that id.
  virtual QCoro::Task<bool> deleteAsync(QString bookmarkId) = 0;
  // The newest call wins; other documents than PDFs clear the list.
  virtual QCoro::Task<void> loadForDocumentAsync(StudyDocument document) = 0;
};
