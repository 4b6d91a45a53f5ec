#pragma once

#include "database/repos/record_repos.h"

#include <vector>

// The shape the repositories of a map's free texts and background boards
// share: rows of one map in stacking order.
template <typename Record>
class MindMapItemRepos : public RecordRepos<Record> {
 public:
  // Ordered by sortIndex, then creationTime.
  QCoro::Task<std::vector<Record>> getListAsync(QString mindMapId) {
    co_return co_await this->template readRecordsAsync<Record>(
        this->table(), QStringLiteral("\"mindMapId\" = ?"), {mindMapId.toStdString()},
        QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC"), nullptr);
  }

 protected:
  using typename RecordRepos<Record>::Names;
  explicit MindMapItemRepos(Names names) : RecordRepos<Record>(std::move(names)) {}
};
