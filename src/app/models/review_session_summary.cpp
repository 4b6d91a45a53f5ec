/*
 * Folds ratings into a summary one at a time, each step working on a copy so that earlier
 * summaries stay as they were.
 */
#include "models/review_session_summary.h"

#include <algorithm>

ReviewSessionSummary ReviewSessionSummary::addResult(ReviewDifficulty difficulty,
                                                     std::optional<QDateTime> nextReviewTime,
                                                     const QString& reviewCardId) const {
  ReviewSessionSummary next = *this;
  auto entry = std::find_if(next._nextReviewTimeByCardId.begin(), next._nextReviewTimeByCardId.end(),
                            [&reviewCardId](const NextReviewEntry& e) { return e.first == reviewCardId; });
  if (entry == next._nextReviewTimeByCardId.end()) {
    next._nextReviewTimeByCardId.emplace_back(reviewCardId, nextReviewTime);
  } else {
    entry->second = nextReviewTime;
  }
  // Counts ratings, not cards: one card rated hard and then easy gives a total of 2 but a single
  // time entry.
  ++next.totalCount;
  switch (difficulty) {
    case ReviewDifficulty::hard: ++next.hardCount; break;
    case ReviewDifficulty::normal: ++next.normalCount; break;
    case ReviewDifficulty::easy: ++next.easyCount; break;
  }
  // Searched anew each time, because the replaced entry may have held the earliest time.
  next.earliestNextReviewTime = _earliestDateTime(next._nextReviewTimeByCardId);
  return next;
}

std::optional<QDateTime> ReviewSessionSummary::_earliestDateTime(const std::vector<NextReviewEntry>& entries) {
  std::optional<QDateTime> earliest;
  for (const auto& [id, time] : entries) {
    // Cards without a next time are skipped; if none has one, the result is empty.
    if (time && (!earliest || time->toMSecsSinceEpoch() < earliest->toMSecsSinceEpoch())) earliest = time;
  }
  return earliest;
}
