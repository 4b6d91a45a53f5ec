/*
 * Lists nodes by map or by study set. Both queries pass an empty order, so callers must not rely
 * on the sequence of the rows.
 */
#include "database/repos/mind_map_node_repos.h"

QCoro::Task<std::vector<MindMapNode>> MindMapNodeRepos::getListAsync(QString mindMapId) {
  co_return co_await readRecordsAsync<MindMapNode>(table(), QStringLiteral("\"mindMapId\" = ?"),
                                                   {mindMapId.toStdString()}, {}, nullptr);
}

QCoro::Task<std::vector<MindMapNode>> MindMapNodeRepos::getByStudySetAsync(QString studySetId) {
  co_return co_await readRecordsAsync<MindMapNode>(table(), QStringLiteral("\"studySetId\" = ?"),
                                                   {studySetId.toStdString()}, {}, nullptr);
}
