/*
 * Reads or deletes all links of one study set; the deletion makes no journal report, and its
 * failure is only logged.
 */
#include "database/repos/hyper_link_repos.h"

QCoro::Task<std::vector<HyperLink>> HyperLinkRepos::getAllByStudySet(QString studysetId) {
  co_return co_await readRecordsAsync<HyperLink>(table(), QStringLiteral("\"studysetId\" = ?"),
                                                 {studysetId.toStdString()}, {}, nullptr);
}

QCoro::Task<void> HyperLinkRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(table(), studysetId, QStringLiteral("删除失败: "), nullptr);
}
