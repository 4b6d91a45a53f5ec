#include "database/repos/review_card_group_repos.h"

namespace {
const QString kTable = QStringLiteral("ReviewCardGroups");
const QString kType = QStringLiteral("ReviewCardGroup");
const QString kUpdateFailed = QStringLiteral("更新复习组失败: ");
}  // namespace

QCoro::Task<std::optional<ReviewCardGroup>> ReviewCardGroupRepos::getAsync(QString id, tk::SqlExecutor* txn) {
  co_return co_await readRecordByIdAsync<ReviewCardGroup>(kTable, id, txn);
}

QCoro::Task<std::vector<ReviewCardGroup>> ReviewCardGroupRepos::getByStudySetIdAsync(QString studySetId,
                                                                                     tk::SqlExecutor* txn) {
  co_return co_await readRecordsAsync<ReviewCardGroup>(
      kTable, QStringLiteral("\"studySetId\" = ? AND \"isDeleted\" = 0"), {studySetId.toStdString()},
      QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC"), txn);
}

QCoro::Task<bool> ReviewCardGroupRepos::insertAsync(ReviewCardGroup group) {
  co_return co_await insertRowAsync(kTable, kType, group.toMap(), group.id, group.studySetId,
                                    QStringLiteral("添加复习组失败: "), nullptr);
}

QCoro::Task<bool> ReviewCardGroupRepos::updateAsync(ReviewCardGroup group) {
  co_return co_await updateRowAsync(kTable, kType, group.toMap(), group.id, group.studySetId, kUpdateFailed, nullptr);
}

QCoro::Task<bool> ReviewCardGroupRepos::updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor* txn) {
  co_return co_await updateColumnsByIdAsync(kTable, kType, id, std::move(columns), kUpdateFailed, txn);
}

QCoro::Task<bool> ReviewCardGroupRepos::updateCardCountAsync(QString id, qint64 count, tk::SqlExecutor* txn) {
  co_return co_await updateMapByIdAsync(id, tk::Json{{"cardCount", count}}, txn);
}

QCoro::Task<bool> ReviewCardGroupRepos::deleteAsync(QString id, tk::SqlExecutor* txn) {
  try {
    co_return co_await onExecutor(txn, [&](tk::SqlExecutor& executor) -> QCoro::Task<bool> {
      auto group = co_await getAsync(id, &executor);
      const auto statement = updateByIdStatement(kTable, tk::Json{{"isDeleted", 1}}, id);
      const auto result = co_await executor.execute(statement.sql, statement.args);
      if (result.changes == 0) co_return false;
      if (group) {
        group->isDeleted = true;
        reportUpsert(executor, kType, id, group->toMap(), group->studySetId);
      }
      co_return true;
    });
  } catch (...) {
    logFailure(QStringLiteral("删除复习组失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> ReviewCardGroupRepos::hardDeleteByStudySetAsync(QString studySetId, tk::SqlExecutor* txn) {
  co_return co_await deleteByStudySetRowsAsync(kTable, studySetId, QStringLiteral("彻底删除复习组失败: "), txn);
}
