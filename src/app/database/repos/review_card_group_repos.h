#pragma once

#include "database/models/review_card_group.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "ReviewCardGroups". Deleting a group marks it and reports the
// marked group; only the removal of a whole study set deletes rows.
class ReviewCardGroupRepos : public ReposBase {
 public:
  // Marked groups too.
  QCoro::Task<std::optional<ReviewCardGroup>> getAsync(QString id, tk::SqlExecutor* txn = nullptr);
  // The groups not marked deleted, by sortIndex, then creationTime.
  QCoro::Task<std::vector<ReviewCardGroup>> getByStudySetIdAsync(QString studySetId, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> insertAsync(ReviewCardGroup group);
  QCoro::Task<bool> updateAsync(ReviewCardGroup group);
  // `columns` maps column names to values in row encoding; names that are no
  // column of the table fail the update.
  QCoro::Task<bool> updateMapByIdAsync(QString id, tk::Json columns, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> updateCardCountAsync(QString id, qint64 count, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> deleteAsync(QString id, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<bool> hardDeleteByStudySetAsync(QString studySetId, tk::SqlExecutor* txn = nullptr);
};
