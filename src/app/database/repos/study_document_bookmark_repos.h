#pragma once

#include "database/models/study_document_bookmark.h"
#include "database/repos/record_repos.h"

#include <vector>

// Rows of "StudyDocumentBookmarks".
class StudyDocumentBookmarkRepos : public RecordRepos<StudyDocumentBookmark> {
 public:
  StudyDocumentBookmarkRepos()
      : RecordRepos({.table = QStringLiteral("StudyDocumentBookmarks"),
                     .type = QStringLiteral("StudyDocumentBookmark"),
                     .insertFailed = QStringLiteral("添加书签失败: "),
                     .updateFailed = QStringLiteral("更新书签失败: ")}) {}

  // By page, then creationTime, then id.
  QCoro::Task<std::vector<StudyDocumentBookmark>> getListAsync(QString studySetId, QString filePathName);
  // The bookmark names its own study set, so nothing is read first.
  QCoro::Task<bool> deleteAsync(StudyDocumentBookmark bookmark, tk::SqlExecutor& executor);
  QCoro::Task<bool> deleteByStudySetAsync(QString studySetId);
};
