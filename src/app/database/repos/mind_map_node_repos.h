#pragma once

#include "database/models/mind_map_node.h"
#include "database/repos/record_repos.h"

#include <vector>

// Rows of "MindMapNodes", in the table's own order. The repository keeps no
// tree: deleting a node leaves its children's rows as they are.
class MindMapNodeRepos : public RecordRepos<MindMapNode> {
 public:
  MindMapNodeRepos() : RecordRepos({.table = QStringLiteral("MindMapNodes"), .type = QStringLiteral("MindMapNode")}) {}

  QCoro::Task<std::vector<MindMapNode>> getListAsync(QString mindMapId);
  // Every node of every map of the study set.
  QCoro::Task<std::vector<MindMapNode>> getByStudySetAsync(QString studySetId);
};
