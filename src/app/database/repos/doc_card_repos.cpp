/*
 * Reads and deletes the cards of one study set through the inherited routines, which take the
 * table and the study set id.
 */
#include "database/repos/doc_card_repos.h"

QCoro::Task<std::vector<DocCard>> DocCardRepos::getAllByStudySet(QString studysetId) {
  co_return co_await readLongListAsync<DocCard>(table(), QStringLiteral("\"studysetId\" = ?"),
                                                {studysetId.toStdString()});
}

QCoro::Task<void> DocCardRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(table(), studysetId, QStringLiteral("删除失败: "), nullptr);
}
