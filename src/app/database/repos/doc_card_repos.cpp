#include "database/repos/doc_card_repos.h"

#include "database/repos/record_rows_off_loop.h"

QCoro::Task<std::vector<DocCard>> DocCardRepos::getAllByStudySet(QString studysetId) {
  auto rows = co_await readRowsAsync(table(), QStringLiteral("\"studysetId\" = ?"), {studysetId.toStdString()}, {},
                                     nullptr);
  co_return co_await readRecordsOffLoopAsync<DocCard>(table(), std::move(rows));
}

QCoro::Task<void> DocCardRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(table(), studysetId, QStringLiteral("删除失败: "), nullptr);
}
