#pragma once

#include "database/models/mind_map.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "MindMaps", in the table's own order.
class MindMapRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<MindMap>> getListAsync(QString studySetId);
  QCoro::Task<std::optional<MindMap>> getAsync(QString id, tk::SqlExecutor& txn);
  QCoro::Task<bool> insertAsync(MindMap map, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> updateAsync(MindMap map);
  // Only inside the transaction that deletes the whole map.
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor& txn);
};
