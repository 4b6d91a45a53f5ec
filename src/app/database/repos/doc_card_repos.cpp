#include "database/repos/doc_card_repos.h"

namespace {
const QString kTable = QStringLiteral("DocCards");
const QString kType = QStringLiteral("DocCard");
const QString kDeleteFailed = QStringLiteral("删除失败: ");
}  // namespace

QCoro::Task<std::vector<DocCard>> DocCardRepos::getAllByStudySet(QString studysetId) {
  co_return co_await readRecordsAsync<DocCard>(kTable, QStringLiteral("\"studysetId\" = ?"), {studysetId.toStdString()},
                                               {}, nullptr);
}

QCoro::Task<std::optional<DocCard>> DocCardRepos::getAsync(QString id, tk::SqlExecutor* txn) {
  co_return co_await readRecordByIdAsync<DocCard>(kTable, id, txn);
}

QCoro::Task<bool> DocCardRepos::insertAsync(DocCard card, tk::SqlExecutor* executor) {
  co_return co_await insertRowAsync(kTable, kType, card.toMap(), card.id, card.studysetId, QStringLiteral("添加失败: "),
                                    executor);
}

QCoro::Task<bool> DocCardRepos::updateAsync(DocCard card, tk::SqlExecutor* txn) {
  co_return co_await updateRowAsync(kTable, kType, card.toMap(), card.id, card.studysetId, QStringLiteral("更新失败: "),
                                    txn);
}

QCoro::Task<bool> DocCardRepos::deleteAsync(QString id, tk::SqlExecutor* txn) {
  co_return co_await deleteRowAsync(kTable, kType, id, kDeleteFailed, txn);
}

QCoro::Task<void> DocCardRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(kTable, studysetId, kDeleteFailed, nullptr);
}
