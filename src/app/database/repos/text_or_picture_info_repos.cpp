/*
 * Reads the drawn objects of a study set, or of one file in it, and deletes them singly or by set.
 * The single delete runs on the caller's executor and reads the row first, because both its trace
 * line and its sync report need data that is gone afterwards.
 */
#include "database/repos/text_or_picture_info_repos.h"

#include "base/stack_trace.h"

#include <QDebug>

namespace {

const QString kDeleteFailed = QStringLiteral("删除失败: ");

// Expects the row as it was before the delete; without one, the set, file and page are logged as
// empty text.
void traceDelete(const QString& id, const std::optional<TextOrPictureInfo>& row, qint64 affected) {
  qInfo().noquote() << QStringLiteral(
                           "[DrawObjectDelete] time=%1 source=local id=%2 studySetId=%3 file=%4 page=%5 "
                           "transaction=false affected=%6\n%7")
                           .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), id,
                                row ? row->studySetId : QString(), row ? row->filePathName : QString(),
                                row ? QString::number(row->pageNumber) : QString())
                           .arg(affected)
                           .arg(StackTrace::current());
}

}  // namespace

QCoro::Task<std::vector<TextOrPictureInfo>> TextOrPictureInfoRepos::getListByStudysetAsync(QString studySetId) {
  co_return co_await readRecordsAsync<TextOrPictureInfo>(table(), QStringLiteral("\"studySetId\" = ?"),
                                                         {studySetId.toStdString()}, {}, nullptr);
}

QCoro::Task<std::vector<TextOrPictureInfo>> TextOrPictureInfoRepos::getListAsync(QString studySetId,
                                                                                 QString filePathName) {
  co_return co_await readRecordsAsync<TextOrPictureInfo>(
      table(), QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
      {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
}

QCoro::Task<bool> TextOrPictureInfoRepos::deleteAsync(QString id, tk::SqlExecutor& executor) {
  try {
    // Must precede the delete: studySetId is known only from the stored row.
    const auto row = co_await getAsync(id, executor);
    const auto statement = deleteByIdStatement(table(), id);
    const auto result = co_await executor.execute(statement.sql, statement.args);
    // An id without a row is no error, but it leaves neither trace nor report.
    if (result.changes == 0) co_return false;
    traceDelete(id, row, result.changes);
    reportDelete(executor, type(), id, row ? row->studySetId : QString());
    co_return true;
  } catch (...) {
    // Failures of the read, the delete or the report all end here, so the caller sees false, never
    // an exception.
    logFailure(kDeleteFailed, std::current_exception());
    co_return false;
  }
}

QCoro::Task<void> TextOrPictureInfoRepos::deleteByStudySetAsync(QString studySetId) {
  co_await deleteByStudySetRowsAsync(table(), studySetId, kDeleteFailed, nullptr);
}
