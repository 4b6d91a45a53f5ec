#include "database/repos/mind_map_node_repos.h"

namespace {
const QString kTable = QStringLiteral("MindMapNodes");
const QString kType = QStringLiteral("MindMapNode");
}  // namespace

QCoro::Task<std::vector<MindMapNode>> MindMapNodeRepos::getListAsync(QString mindMapId) {
  co_return co_await readRecordsAsync<MindMapNode>(kTable, QStringLiteral("\"mindMapId\" = ?"),
                                                   {mindMapId.toStdString()}, {}, nullptr);
}

QCoro::Task<std::vector<MindMapNode>> MindMapNodeRepos::getByStudySetAsync(QString studySetId) {
  co_return co_await readRecordsAsync<MindMapNode>(kTable, QStringLiteral("\"studySetId\" = ?"),
                                                   {studySetId.toStdString()}, {}, nullptr);
}

QCoro::Task<std::optional<MindMapNode>> MindMapNodeRepos::getAsync(QString id, tk::SqlExecutor& txn) {
  co_return co_await readRecordByIdAsync<MindMapNode>(kTable, id, &txn);
}

QCoro::Task<bool> MindMapNodeRepos::insertAsync(MindMapNode node, tk::SqlExecutor& txn) {
  co_return co_await insertRowAsync(kTable, kType, node.toMap(), node.id, node.studySetId, QStringLiteral("添加失败: "),
                                    &txn);
}

QCoro::Task<bool> MindMapNodeRepos::updateAsync(MindMapNode node, tk::SqlExecutor* txn) {
  co_return co_await updateRowAsync(kTable, kType, node.toMap(), node.id, node.studySetId, QStringLiteral("更新失败: "),
                                    txn);
}

QCoro::Task<bool> MindMapNodeRepos::deleteAsync(QString id, tk::SqlExecutor& txn) {
  co_return co_await deleteRowAsync(kTable, kType, id, QStringLiteral("删除失败: "), &txn);
}
