/*
 * Lists a document's bookmarks in page order and deletes them one at a time or by study set; the
 * table and type names come from the base class, which the constructor fills.
 */
#include "database/repos/study_document_bookmark_repos.h"

QCoro::Task<std::vector<StudyDocumentBookmark>> StudyDocumentBookmarkRepos::getListAsync(QString studySetId,
                                                                                         QString filePathName) {
  co_return co_await readRecordsAsync<StudyDocumentBookmark>(
      table(), QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
      {studySetId.toStdString(), filePathName.toStdString()},
      QStringLiteral("\"pageNumber\" ASC, \"creationTime\" ASC, \"id\" ASC"), nullptr);
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::deleteAsync(StudyDocumentBookmark bookmark, tk::SqlExecutor& executor) {
  try {
    const auto statement = deleteByIdStatement(table(), bookmark.id);
    const auto result = co_await executor.execute(statement.sql, statement.args);
    // No row was removed, so no deletion is reported; the false answer here is not logged, unlike
    // one from an exception.
    if (result.changes == 0) co_return false;
    reportDelete(executor, type(), bookmark.id, bookmark.studySetId);
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除书签失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::deleteByStudySetAsync(QString studySetId) {
  // A null executor is passed, since the caller hands in none.
  co_return co_await deleteByStudySetRowsAsync(table(), studySetId, QStringLiteral("删除学习集书签失败: "), nullptr);
}
