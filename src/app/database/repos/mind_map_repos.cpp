#include "database/repos/mind_map_repos.h"

namespace {
const QString kTable = QStringLiteral("MindMaps");
const QString kType = QStringLiteral("MindMap");
}  // namespace

QCoro::Task<std::vector<MindMap>> MindMapRepos::getListAsync(QString studySetId) {
  co_return co_await readRecordsAsync<MindMap>(kTable, QStringLiteral("\"studySetId\" = ?"), {studySetId.toStdString()},
                                               {}, nullptr);
}

QCoro::Task<std::optional<MindMap>> MindMapRepos::getAsync(QString id, tk::SqlExecutor& txn) {
  co_return co_await readRecordByIdAsync<MindMap>(kTable, id, &txn);
}

QCoro::Task<bool> MindMapRepos::insertAsync(MindMap map, tk::SqlExecutor* txn) {
  co_return co_await insertRowAsync(kTable, kType, map.toMap(), map.id, map.studySetId, QStringLiteral("添加失败: "),
                                    txn);
}

QCoro::Task<bool> MindMapRepos::updateAsync(MindMap map) {
  co_return co_await updateRowAsync(kTable, kType, map.toMap(), map.id, map.studySetId, QStringLiteral("更新失败: "),
                                    nullptr);
}

QCoro::Task<bool> MindMapRepos::deleteAsync(QString id, tk::SqlExecutor& txn) {
  co_return co_await deleteRowAsync(kTable, kType, id, QStringLiteral("删除失败: "), &txn);
}
