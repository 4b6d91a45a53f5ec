#pragma once

#include <QDate>
#include <QSet>
#include <optional>

#include "models/review_stats_summary.h"
#include "services/review_stats_data_set.h"

// Turns the loaded review rows into the summary; a pure function of the
// rows and the moment. Malformed values never fail it. Days are calendar
// days of local time, so a day of 23 or 25 hours counts as one day.
// It counts through the same ledger that the figures after an answer come
// from, so both follow one set of rules.
class ReviewStatsCalculator {
 public:
  static ReviewStatsSummary calculate(const ReviewStatsDataSet& dataSet, const QDateTime& now);

  static qint64 _intFromValue(const tk::Json& value, qint64 fallback = 0);
  static std::optional<QDateTime> _nullableDateFromMillis(const tk::Json& value);
  static std::optional<ReviewDifficulty> _nullableDifficultyFromIndex(const tk::Json& value);
  static QDateTime _startOfDay(const QDateTime& time);
  static qint64 _currentStreakDays(const QSet<QDate>& days, const QDate& today);
  static qint64 _longestStreakDays(const QSet<QDate>& days);
};
