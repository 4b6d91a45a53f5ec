#pragma once

#include "database/models/study_document_bookmark.h"
#include "database/repos/repos_base.h"

#include <vector>

// Rows of "StudyDocumentBookmarks"; every operation runs on the database.
class StudyDocumentBookmarkRepos : public ReposBase {
 public:
  // By page, then creationTime, then id.
  QCoro::Task<std::vector<StudyDocumentBookmark>> getListAsync(QString studySetId, QString filePathName);
  QCoro::Task<bool> insertAsync(StudyDocumentBookmark bookmark);
  QCoro::Task<bool> updateAsync(StudyDocumentBookmark bookmark);
  // The bookmark names its own study set, so nothing is read first.
  QCoro::Task<bool> deleteAsync(StudyDocumentBookmark bookmark);
  QCoro::Task<bool> deleteByStudySetAsync(QString studySetId);
};
