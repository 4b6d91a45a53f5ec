#include "database/repos/hyper_link_repos.h"

namespace {
const QString kTable = QStringLiteral("HyperLinks");
const QString kType = QStringLiteral("HyperLink");
const QString kDeleteFailed = QStringLiteral("删除失败: ");
}  // namespace

QCoro::Task<std::vector<HyperLink>> HyperLinkRepos::getAllByStudySet(QString studysetId) {
  co_return co_await readRecordsAsync<HyperLink>(kTable, QStringLiteral("\"studysetId\" = ?"),
                                                 {studysetId.toStdString()}, {}, nullptr);
}

QCoro::Task<bool> HyperLinkRepos::insertAsync(HyperLink link) {
  co_return co_await insertRowAsync(kTable, kType, link.toMap(), link.id, link.studysetId, QStringLiteral("添加失败: "),
                                    nullptr);
}

QCoro::Task<bool> HyperLinkRepos::updateAsync(HyperLink link) {
  co_return co_await updateRowAsync(kTable, kType, link.toMap(), link.id, link.studysetId, QStringLiteral("更新失败: "),
                                    nullptr);
}

QCoro::Task<bool> HyperLinkRepos::deleteAsync(QString id) {
  co_return co_await deleteRowAsync(kTable, kType, id, kDeleteFailed, nullptr);
}

QCoro::Task<void> HyperLinkRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(kTable, studysetId, kDeleteFailed, nullptr);
}
