/*
 * Hands a data set to ReviewStatsLedger for its summary; the static helpers read loosely typed
 * JSON values and count streaks over sets of days.
 */
#include "services/review_stats_calculator.h"

#include <algorithm>

#include "database/models/record_values.h"
#include "services/review_stats_ledger.h"

qint64 ReviewStatsCalculator::_intFromValue(const tk::Json& value, qint64 fallback) {
  return RecordValues::lenientInteger(value).value_or(fallback);
}

std::optional<QDateTime> ReviewStatsCalculator::_nullableDateFromMillis(const tk::Json& value) {
  const auto millis = RecordValues::lenientInteger(value);
  if (!millis) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*millis);
}

std::optional<ReviewDifficulty> ReviewStatsCalculator::_nullableDifficultyFromIndex(const tk::Json& value) {
  // The fallback -1 sends an unreadable value into the range check below, which yields none.
  const qint64 index = _intFromValue(value, -1);
  if (index < 0 || index >= kReviewDifficultyCount) return std::nullopt;
  return static_cast<ReviewDifficulty>(index);
}

QDateTime ReviewStatsCalculator::_startOfDay(const QDateTime& time) { return time.date().startOfDay(); }

qint64 ReviewStatsCalculator::_currentStreakDays(const QSet<QDate>& days, const QDate& today) {
  if (days.isEmpty()) return 0;
  // A day still without a review does not break the streak: with today the 10th, the 8th and 9th
  // give 2, but the 8th alone gives 0.
  QDate day = days.contains(today) ? today : today.addDays(-1);
  qint64 streak = 0;
  while (days.contains(day)) {
    ++streak;
    day = day.addDays(-1);
  }
  return streak;
}

qint64 ReviewStatsCalculator::_longestStreakDays(const QSet<QDate>& days) {
  if (days.isEmpty()) return 0;
  std::vector<QDate> sorted(days.begin(), days.end());
  std::sort(sorted.begin(), sorted.end());
  qint64 longest = 1;
  qint64 run = 1;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // Any gap restarts the run at 1: the days 1, 2, 3, 5, 6 give 3.
    run = sorted[i - 1].daysTo(sorted[i]) == 1 ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

ReviewStatsSummary ReviewStatsCalculator::calculate(const ReviewStatsDataSet& dataSet, const QDateTime& now) {
  ReviewStatsSummary summary = ReviewStatsLedger::fromDataSet(dataSet).summaryAt(now);
  // Taken from the data set, whatever the ledger's summary holds.
  summary.hasSyncWarning = dataSet.hasSyncWarning;
  return summary;
}
