#pragma once

#include "database/models/study_document.h"
#include "database/models/study_document_bookmark.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// The page bookmarks of the document shown in the card side panel.
class StudyDocumentBookmarkController {
 public:
  virtual ~StudyDocumentBookmarkController() = default;

  // Stores the bookmark; the held list takes it only when it is of the held
  // document (another document's list is never mixed into it).
  virtual QCoro::Task<bool> insertBookmarkAsync(StudyDocumentBookmark bookmark) = 0;
  // False when the loaded list holds no bookmark with that id.
  virtual QCoro::Task<bool> deleteAsync(QString bookmarkId) = 0;
  // The newest call wins; other documents than PDFs clear the list.
  virtual QCoro::Task<void> loadForDocumentAsync(StudyDocument document) = 0;
  // Stores the trimmed text (empty allowed); false for a bookmark not held.
  virtual QCoro::Task<bool> updateDescriptionAsync(QString bookmarkId, QString description) = 0;

  // By page, creation time and id; a query keeps the bookmarks whose page
  // number or description (case ignored) contains it.
  virtual std::vector<StudyDocumentBookmark> visibleBookmarks(const QString& query) const = 0;
  virtual const std::vector<StudyDocumentBookmark>& bookmarks() const = 0;

  tk::Rx<QString> currentStudySetId;
  tk::Rx<QString> currentFilePathName;
  tk::Rx<bool> isLoading{false};
  // Raised on every change of the held bookmarks.
  tk::Rx<qint64> bookmarkRevision{0};
};
