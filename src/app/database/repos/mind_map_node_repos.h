#pragma once

#include "database/models/mind_map_node.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "MindMapNodes", in the table's own order. The repository keeps no
// tree: deleting a node leaves its children's rows as they are.
class MindMapNodeRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<MindMapNode>> getListAsync(QString mindMapId);
  // Every node of every map of the study set.
  QCoro::Task<std::vector<MindMapNode>> getByStudySetAsync(QString studySetId);
  QCoro::Task<std::optional<MindMapNode>> getAsync(QString id, tk::SqlExecutor& txn);
  QCoro::Task<bool> insertAsync(MindMapNode node, tk::SqlExecutor& txn);
  QCoro::Task<bool> updateAsync(MindMapNode node, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor& txn);
};
