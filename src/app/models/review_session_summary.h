#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "database/models/review_difficulty.h"

// The ratings of one review round, never stored. Immutable: addResult
// gives a new summary.
class ReviewSessionSummary {
 public:
  using NextReviewEntry = std::pair<QString, std::optional<QDateTime>>;

  int totalCount = 0;
  int hardCount = 0;
  int normalCount = 0;
  int easyCount = 0;
  std::optional<QDateTime> earliestNextReviewTime;

  // Card id to its latest next review time, in the order first rated.
  const std::vector<NextReviewEntry>& nextReviewTimeByCardId() const { return _nextReviewTimeByCardId; }

  // A card rated again replaces its entry in place.
  ReviewSessionSummary addResult(ReviewDifficulty difficulty, std::optional<QDateTime> nextReviewTime,
                                 const QString& reviewCardId) const;

  bool operator==(const ReviewSessionSummary&) const = default;

 private:
  // The earliest time of the map as an instant; of equal ones the first.
  static std::optional<QDateTime> _earliestDateTime(const std::vector<NextReviewEntry>& entries);

  std::vector<NextReviewEntry> _nextReviewTimeByCardId;
};
