#include "database/repos/study_document_bookmark_repos.h"

namespace {
const QString kTable = QStringLiteral("StudyDocumentBookmarks");
const QString kType = QStringLiteral("StudyDocumentBookmark");
}  // namespace

QCoro::Task<std::vector<StudyDocumentBookmark>> StudyDocumentBookmarkRepos::getListAsync(QString studySetId,
                                                                                         QString filePathName) {
  co_return co_await readRecordsAsync<StudyDocumentBookmark>(
      kTable, QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
      {studySetId.toStdString(), filePathName.toStdString()},
      QStringLiteral("\"pageNumber\" ASC, \"creationTime\" ASC, \"id\" ASC"), nullptr);
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::insertAsync(StudyDocumentBookmark bookmark) {
  co_return co_await insertRowAsync(kTable, kType, bookmark.toMap(), bookmark.id, bookmark.studySetId,
                                    QStringLiteral("添加书签失败: "), nullptr);
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::updateAsync(StudyDocumentBookmark bookmark) {
  co_return co_await updateRowAsync(kTable, kType, bookmark.toMap(), bookmark.id, bookmark.studySetId,
                                    QStringLiteral("更新书签失败: "), nullptr);
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::deleteAsync(StudyDocumentBookmark bookmark) {
  try {
    auto database = co_await getDatabase();
    const auto statement = deleteByIdStatement(kTable, bookmark.id);
    const auto result = co_await database->execute(statement.sql, statement.args);
    if (result.changes == 0) co_return false;
    reportDelete(*database, kType, bookmark.id, bookmark.studySetId);
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除书签失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> StudyDocumentBookmarkRepos::deleteByStudySetAsync(QString studySetId) {
  co_return co_await deleteByStudySetRowsAsync(kTable, studySetId, QStringLiteral("删除学习集书签失败: "), nullptr);
}
