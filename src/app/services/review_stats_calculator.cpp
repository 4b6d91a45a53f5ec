#include "services/review_stats_calculator.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "database/models/record_values.h"

namespace {

struct GroupRow {
  QString id;
  bool deleted;
};

struct CardRow {
  QString id;
  QString groupId;
  QString studySetId;
  std::optional<QDateTime> nextReviewTime;
};

const tk::Json& columnOf(const tk::SqlRow& row, const char* column) {
  static const tk::Json null;
  return row.is_object() && row.contains(column) ? row.at(column) : null;
}

QString textOf(const tk::SqlRow& row, const char* column) {
  const tk::Json& value = columnOf(row, column);
  return value.is_null() ? QString() : tk::json::textForm(value);
}

bool recordBefore(const ReviewStatsCalculator::_ReviewRecordRow& a, const ReviewStatsCalculator::_ReviewRecordRow& b) {
  if (a.reviewedAt != b.reviewedAt) return a.reviewedAt < b.reviewedAt;
  return a.id < b.id;
}

}  // namespace

qint64 ReviewStatsCalculator::_intFromValue(const tk::Json& value, qint64 fallback) {
  return RecordValues::lenientInteger(value).value_or(fallback);
}

std::optional<QDateTime> ReviewStatsCalculator::_nullableDateFromMillis(const tk::Json& value) {
  const auto millis = RecordValues::lenientInteger(value);
  if (!millis) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*millis);
}

std::optional<ReviewDifficulty> ReviewStatsCalculator::_nullableDifficultyFromIndex(const tk::Json& value) {
  const qint64 index = _intFromValue(value, -1);
  if (index < 0 || index >= kReviewDifficultyCount) return std::nullopt;
  return static_cast<ReviewDifficulty>(index);
}

QDateTime ReviewStatsCalculator::_startOfDay(const QDateTime& time) { return time.date().startOfDay(); }

qint64 ReviewStatsCalculator::_currentStreakDays(const QSet<QDate>& days, const QDate& today) {
  if (days.isEmpty()) return 0;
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
    run = sorted[i - 1].daysTo(sorted[i]) == 1 ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return longest;
}

std::vector<ReviewStatsCalculator::_ReviewRecordRow> ReviewStatsCalculator::_dedupeRecords(
    const std::vector<_ReviewRecordRow>& records) {
  QHash<QString, std::size_t> positionById;
  std::vector<_ReviewRecordRow> unique;
  for (const auto& record : records) {
    const auto found = positionById.constFind(record.id);
    if (found != positionById.constEnd()) {
      unique[*found] = record;
      continue;
    }
    positionById.insert(record.id, unique.size());
    unique.push_back(record);
  }
  std::sort(unique.begin(), unique.end(), recordBefore);
  return unique;
}

qint64 ReviewStatsCalculator::_conqueredHardCount(const std::vector<_ReviewRecordRow>& records) {
  QHash<QString, std::vector<_ReviewRecordRow>> byCard;
  for (const auto& record : records) byCard[record.reviewCardId].push_back(record);
  qint64 conquered = 0;
  for (auto& cardRecords : byCard) {
    if (cardRecords.size() < 2) continue;
    std::sort(cardRecords.begin(), cardRecords.end(), [](const auto& a, const auto& b) { return recordBefore(b, a); });
    if (cardRecords[1].difficulty == ReviewDifficulty::hard && cardRecords[0].difficulty != ReviewDifficulty::hard) {
      ++conquered;
    }
  }
  return conquered;
}

ReviewStatsSummary ReviewStatsCalculator::calculate(const ReviewStatsDataSet& dataSet, const QDateTime& now) {
  const QDate todayDate = now.date();
  const QDateTime today = todayDate.startOfDay();
  const QDateTime tomorrow = todayDate.addDays(1).startOfDay();
  const QDateTime weekEnd = todayDate.addDays(8).startOfDay();
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);

  QSet<QString> liveGroupIds;
  for (const auto& row : dataSet.groupRows) {
    const GroupRow group{textOf(row, "id"), _intFromValue(columnOf(row, "isDeleted")) == 1};
    if (!group.id.isEmpty() && !group.deleted) liveGroupIds.insert(group.id);
  }
  QHash<QString, CardRow> cardsById;
  std::vector<CardRow> liveCards;
  for (const auto& row : dataSet.cardRows) {
    CardRow card{textOf(row, "id"), textOf(row, "groupId"), textOf(row, "studySetId"),
                 _nullableDateFromMillis(columnOf(row, "nextReviewTime"))};
    if (card.id.isEmpty()) continue;
    cardsById.insert(card.id, card);
    if (liveGroupIds.contains(card.groupId)) liveCards.push_back(card);
  }
  std::vector<_ReviewRecordRow> candidates;
  for (const auto& row : dataSet.recordRows) {
    _ReviewRecordRow record{
        textOf(row, "id"), textOf(row, "reviewCardId"),
        _nullableDateFromMillis(columnOf(row, "reviewedAt")).value_or(epoch),
        _nullableDifficultyFromIndex(columnOf(row, "difficulty")).value_or(ReviewDifficulty::normal)};
    const auto card = cardsById.constFind(record.reviewCardId);
    if (record.id.isEmpty() || card == cardsById.constEnd() || !liveGroupIds.contains(card->groupId)) continue;
    candidates.push_back(record);
  }
  const auto records = _dedupeRecords(candidates);

  ReviewStatsSummary summary = ReviewStatsSummary::empty(now);
  QSet<QString> todayGroups;
  QSet<QDate> answeredDays;
  qint64 easyCount = 0;
  for (const auto& record : records) {
    answeredDays.insert(record.reviewedAt.date());
    if (record.difficulty == ReviewDifficulty::easy) ++easyCount;
    if (record.reviewedAt < today || record.reviewedAt >= tomorrow) continue;
    ++summary.todayReviewCount;
    ++summary.todayDifficultyCounts[record.difficulty];
    todayGroups.insert(cardsById.value(record.reviewCardId).groupId);
  }
  summary.todayReviewedGroupCount = todayGroups.size();
  summary.currentStreakDays = _currentStreakDays(answeredDays, todayDate);
  summary.longestStreakDays = _longestStreakDays(answeredDays);
  summary.masteryRatio = records.empty() ? 0.0 : static_cast<double>(easyCount) / static_cast<double>(records.size());
  summary.conqueredHardCount = _conqueredHardCount(records);

  QSet<QString> studySets;
  for (const auto& card : liveCards) {
    const QDateTime next = card.nextReviewTime.value_or(epoch);
    if (next <= now) ++summary.dueCount;
    if (next < today) ++summary.overdueCount;
    if (next >= tomorrow && next < weekEnd) ++summary.upcomingWeekCount;
    studySets.insert(card.studySetId);
  }
  summary.totalCardCount = static_cast<qint64>(liveCards.size());
  summary.totalStudySetCount = studySets.size();
  summary.totalGroupCount = liveGroupIds.size();
  summary.hasSyncWarning = dataSet.hasSyncWarning;
  return summary;
}
