#pragma once

#include "database/models/mind_map.h"
#include "database/repos/record_repos.h"

#include <vector>

// Rows of "MindMaps", in the table's own order. A map is deleted only inside
// the transaction that deletes the whole map.
class MindMapRepos : public RecordRepos<MindMap> {
 public:
  MindMapRepos() : RecordRepos({.table = QStringLiteral("MindMaps"), .type = QStringLiteral("MindMap")}) {}

  QCoro::Task<std::vector<MindMap>> getListAsync(QString studySetId);
};
