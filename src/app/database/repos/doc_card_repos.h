#pragma once

#include "database/models/doc_card.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "DocCards", in the table's own order.
class DocCardRepos : public ReposBase {
 public:
  QCoro::Task<std::vector<DocCard>> getAllByStudySet(QString studysetId);
  QCoro::Task<std::optional<DocCard>> getAsync(QString id, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> insertAsync(DocCard card, tk::SqlExecutor* executor = nullptr);
  QCoro::Task<bool> updateAsync(DocCard card, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<void> deleteStudySetAsync(QString studysetId);
};
