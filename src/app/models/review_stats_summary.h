/*
 * Carries a set of review figures as plain data that starts at zero and compares field by field.
 */
#pragma once

#include <QDateTime>
#include <QMap>

#include "database/models/review_difficulty.h"

// The review figures of everything the user can see, at one moment.
struct ReviewStatsSummary {
  QDateTime generatedAt;
  qint64 todayReviewCount = 0;
  qint64 todayReviewedGroupCount = 0;
  // Each difficulty has an entry from the start, so a zero count is present rather than missing.
  QMap<ReviewDifficulty, qint64> todayDifficultyCounts = {
      {ReviewDifficulty::hard, 0}, {ReviewDifficulty::normal, 0}, {ReviewDifficulty::easy, 0}};
  qint64 currentStreakDays = 0;
  qint64 longestStreakDays = 0;
  qint64 dueCount = 0;
  qint64 overdueCount = 0;
  qint64 upcomingWeekCount = 0;
  double masteryRatio = 0.0;
  qint64 conqueredHardCount = 0;
  qint64 totalCardCount = 0;
  qint64 totalGroupCount = 0;
  qint64 totalStudySetCount = 0;
  bool hasSyncWarning = false;

  // Only the time is given; the other fields keep their initial values above, including the three
  // zero entries.
  static ReviewStatsSummary empty(const QDateTime& now) { return {.generatedAt = now}; }
  bool operator==(const ReviewStatsSummary&) const = default;
};
