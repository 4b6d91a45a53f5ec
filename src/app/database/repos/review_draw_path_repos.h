#pragma once

#include "database/models/review_draw_path.h"
#include "database/repos/repos_base.h"

#include <optional>
#include <vector>

// Strokes on the faces of review cards, reported to the sync journal as
// "ReviewDrawPath"; each operation runs on the given transaction or on the
// database.
class ReviewDrawPathRepos : public ReposBase {
 public:
  // By creationTime; one face only when side is given.
  QCoro::Task<std::vector<ReviewDrawPath>> getByReviewCardIdAsync(QString reviewCardId,
                                                                  std::optional<ReviewCardSide> side = std::nullopt);
  QCoro::Task<bool> insertAsync(ReviewDrawPath stroke, tk::SqlExecutor& txn);
  // A whole study set goes without tombstones.
  QCoro::Task<bool> deleteByStudySetIdAsync(QString studySetId, tk::SqlExecutor& txn);
  // Reports a tombstone for every stroke of the card, so that other devices
  // drop them too.
  QCoro::Task<bool> deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn);
};
