#pragma once

#include "database/models/review_object.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Rows of "ReviewObjects".
class ReviewObjectRepos : public ReposBase {
 public:
  // By creationTime; only one face's objects when a side is given.
  QCoro::Task<std::vector<ReviewObject>> getByReviewCardIdAsync(QString reviewCardId,
                                                                std::optional<ReviewCardSide> side = std::nullopt);
  QCoro::Task<bool> insertAsync(ReviewObject object, tk::SqlExecutor& txn);
  // Reports a deletion for each object, so that other devices drop them too.
  QCoro::Task<bool> deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn);
  // Removes a whole study set's objects and, like every such removal,
  // reports nothing.
  QCoro::Task<bool> deleteByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn);
};
