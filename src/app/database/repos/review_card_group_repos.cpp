/*
 * Reads, updates and removes review group rows on the executor each caller passes in, so the work
 * joins that caller's transaction. Column changes share one path that also reports the stored row,
 * while the soft delete builds its own statement and report. Removing a whole study set reports
 * nothing.
 */
#include "database/repos/review_card_group_repos.h"

namespace {
const QString kUpdateFailed = QStringLiteral("更新复习组失败: ");
}  // namespace

QCoro::Task<std::vector<ReviewCardGroup>> ReviewCardGroupRepos::getByStudySetIdAsync(QString studySetId,
                                                                                     tk::SqlExecutor& txn) {
  co_return co_await readRecordsAsync<ReviewCardGroup>(
      table(), QStringLiteral("\"studySetId\" = ? AND \"isDeleted\" = 0"), {studySetId.toStdString()},
      QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC"), &txn);
}

QCoro::Task<bool> ReviewCardGroupRepos::updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor& txn) {
  co_return co_await updateColumnsByIdAsync(table(), type(), id, std::move(columns), kUpdateFailed, &txn);
}

// Takes the path of updateMapByIdAsync, so a changed count is reported together with its whole
// row.
QCoro::Task<bool> ReviewCardGroupRepos::updateCardCountAsync(QString id, qint64 count, tk::SqlExecutor& txn) {
  co_return co_await updateMapByIdAsync(id, tk::Json{{"cardCount", count}}, txn);
}

QCoro::Task<bool> ReviewCardGroupRepos::deleteAsync(QString id, tk::SqlExecutor& txn) {
  try {
    // Read first because the report needs the whole group, while the update writes a single
    // column; the flag is then set on this copy by hand.
    auto group = co_await getAsync(id, txn);
    const auto statement = updateByIdStatement(table(), tk::Json{{"isDeleted", 1}}, id);
    const auto result = co_await txn.execute(statement.sql, statement.args);
    // No row was changed, so there is nothing to report.
    if (result.changes == 0) co_return false;
    if (group) {
      group->isDeleted = true;
      reportUpsert(txn, type(), id, group->toMap(), group->studySetId);
    }
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除复习组失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReviewCardGroupRepos::hardDeleteByStudySetAsync(QString studySetId, tk::SqlExecutor& txn) {
  co_return co_await deleteByStudySetRowsAsync(table(), studySetId, QStringLiteral("彻底删除复习组失败: "), &txn);
}
