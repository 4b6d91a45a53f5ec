#pragma once

#include "database/models/review_record.h"
#include "database/repos/repos_base.h"

#include <vector>

// Rows of "ReviewRecords". Records carry no study set: reports take the one
// of their review card, read on the same executor.
class ReviewRecordRepos : public ReposBase {
 public:
  static constexpr int kKeptRecords = 20;

  // Newest first.
  QCoro::Task<std::vector<ReviewRecord>> getByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn);
  QCoro::Task<bool> insertAsync(ReviewRecord record, tk::SqlExecutor& txn);
  QCoro::Task<bool> deleteByReviewCardIdAsync(QString reviewCardId, tk::SqlExecutor& txn);
  // Keeps the card's newest records (by reviewedAt, then id) and deletes the
  // rest, reporting each deletion.
  QCoro::Task<bool> trimToLatestAsync(QString reviewCardId, tk::SqlExecutor& txn);

 private:
  // Empty text when the card does not exist.
  QCoro::Task<QString> _studySetIdOfReviewCardAsync(QString reviewCardId, tk::SqlExecutor& txn);
};
