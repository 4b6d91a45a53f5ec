#include "services/review_stats_ledger.h"

#include <algorithm>

#include "database/models/record_values.h"
#include "services/review_stats_calculator.h"

namespace {

const tk::Json& columnOf(const tk::SqlRow& row, const char* column) {
  static const tk::Json null;
  return row.is_object() && row.contains(column) ? row.at(column) : null;
}

QString textOf(const tk::SqlRow& row, const char* column) {
  const tk::Json& value = columnOf(row, column);
  return value.is_null() ? QString() : tk::json::textForm(value);
}

// The moment `_dateFromMillis` reads, without the local time it would work
// out for it: that asks the time-zone rules each time.
qint64 millisOf(const tk::SqlRow& row, const char* column) {
  return RecordValues::lenientInteger(columnOf(row, column)).value_or(0);
}

}  // namespace

ReviewStatsLedger::Record ReviewStatsLedger::_readRecord(const tk::SqlRow& row) {
  const qint64 reviewedAt = millisOf(row, "reviewedAt");
  return {textOf(row, "id"), reviewedAt, _days.dayOf(reviewedAt).toJulianDay(),
          ReviewStatsCalculator::_nullableDifficultyFromIndex(columnOf(row, "difficulty"))
              .value_or(ReviewDifficulty::normal)};
}

ReviewStatsLedger ReviewStatsLedger::fromDataSet(const ReviewStatsDataSet& dataSet) {
  ReviewStatsLedger ledger;
  for (const auto& row : dataSet.groupRows) {
    const QString id = textOf(row, "id");
    if (!id.isEmpty() && ReviewStatsCalculator::_intFromValue(columnOf(row, "isDeleted")) != 1)
      ledger._liveGroupIds.insert(id);
  }
  // Of several rows of one card the last one counts.
  QHash<QString, Card> cards;
  for (const auto& row : dataSet.cardRows) {
    const QString id = textOf(row, "id");
    if (id.isEmpty()) continue;
    cards.insert(id, {textOf(row, "groupId"), textOf(row, "studySetId"), millisOf(row, "nextReviewTime"), {}});
  }
  // Of several counted rows of one answer the last one counts, even under
  // another card.
  std::vector<std::pair<QString, Record>> counted;
  QHash<QString, std::size_t> countedAt;
  for (const auto& row : dataSet.recordRows) {
    QString cardId = textOf(row, "reviewCardId");
    const auto card = cards.constFind(cardId);
    if (card == cards.constEnd() || !ledger._liveGroupIds.contains(card->groupId)) continue;
    Record record = ledger._readRecord(row);
    if (record.id.isEmpty()) continue;
    const auto earlier = countedAt.constFind(record.id);
    if (earlier != countedAt.constEnd()) {
      counted[*earlier] = {std::move(cardId), std::move(record)};
    } else {
      countedAt.insert(record.id, counted.size());
      counted.emplace_back(std::move(cardId), std::move(record));
    }
  }
  QHash<QString, std::vector<Record>> recordsByCard;
  for (auto& [cardId, record] : counted) recordsByCard[cardId].push_back(std::move(record));
  for (auto card = cards.begin(); card != cards.end(); ++card) {
    if (ledger._liveGroupIds.contains(card->groupId))
      ledger._insert(card.key(), std::move(*card), std::move(recordsByCard[card.key()]));
  }
  return ledger;
}

void ReviewStatsLedger::replaceCard(const QString& cardId, const std::optional<tk::SqlRow>& cardRow,
                                    const tk::SqlRows& recordRows) {
  _erase(cardId);
  if (!cardRow || textOf(*cardRow, "id") != cardId) return;
  Card card{textOf(*cardRow, "groupId"), textOf(*cardRow, "studySetId"), millisOf(*cardRow, "nextReviewTime"), {}};
  if (cardId.isEmpty() || !_liveGroupIds.contains(card.groupId)) return;
  std::vector<Record> records;
  for (const auto& row : recordRows) {
    if (textOf(row, "reviewCardId") != cardId) continue;
    Record record = _readRecord(row);
    if (!record.id.isEmpty()) records.push_back(std::move(record));
  }
  _insert(cardId, std::move(card), std::move(records));
}

void ReviewStatsLedger::_insert(const QString& id, Card card, std::vector<Record> records) {
  // Equal ids stay in row order, so the last of each run is the later row.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::size_t last = i;
    while (last + 1 < records.size() && records[last + 1].id == records[i].id) ++last;
    card.records.push_back(std::move(records[last]));
    i = last;
  }
  std::sort(card.records.begin(), card.records.end(), [](const Record& a, const Record& b) {
    return a.reviewedAt != b.reviewedAt ? a.reviewedAt < b.reviewedAt : a.id < b.id;
  });
  _tally(card, 1);
  _cards.insert(id, std::move(card));
}

void ReviewStatsLedger::_erase(const QString& id) {
  const auto found = _cards.find(id);
  if (found == _cards.end()) return;
  _tally(*found, -1);
  _cards.erase(found);
}

void ReviewStatsLedger::_tally(const Card& card, qint64 sign) {
  for (const Record& record : card.records) {
    auto day = _answersPerDay.emplace(record.julianDay, 0).first;
    day->second += sign;
    if (day->second == 0) _answersPerDay.erase(day);
    if (record.difficulty == ReviewDifficulty::easy) _easyAnswerCount += sign;
  }
  _answerCount += sign * static_cast<qint64>(card.records.size());
  qint64& cards = _cardsPerStudySet[card.studySetId];
  cards += sign;
  if (cards == 0) _cardsPerStudySet.remove(card.studySetId);
}

ReviewStatsSummary ReviewStatsLedger::summaryAt(const QDateTime& now) const {
  const QDate todayDate = now.date();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const qint64 today = todayDate.startOfDay().toMSecsSinceEpoch();
  const qint64 tomorrow = todayDate.addDays(1).startOfDay().toMSecsSinceEpoch();
  const qint64 weekEnd = todayDate.addDays(8).startOfDay().toMSecsSinceEpoch();

  ReviewStatsSummary summary = ReviewStatsSummary::empty(now);
  QSet<QString> todayGroups;
  for (const Card& card : _cards) {
    if (card.nextReviewTime <= nowMs) ++summary.dueCount;
    if (card.nextReviewTime < today) ++summary.overdueCount;
    if (card.nextReviewTime >= tomorrow && card.nextReviewTime < weekEnd) ++summary.upcomingWeekCount;
    const auto& records = card.records;
    // Newest last: today's answers are at the end, before any dated later.
    for (auto record = records.rbegin(); record != records.rend() && record->reviewedAt >= today; ++record) {
      if (record->reviewedAt >= tomorrow) continue;
      ++summary.todayReviewCount;
      ++summary.todayDifficultyCounts[record->difficulty];
      todayGroups.insert(card.groupId);
    }
    const std::size_t kept = records.size();
    if (kept >= 2 && records[kept - 2].difficulty == ReviewDifficulty::hard &&
        records[kept - 1].difficulty != ReviewDifficulty::hard) {
      ++summary.conqueredHardCount;
    }
  }
  QSet<QDate> answeredDays;
  for (const auto& [julianDay, answers] : _answersPerDay) answeredDays.insert(QDate::fromJulianDay(julianDay));
  summary.todayReviewedGroupCount = todayGroups.size();
  summary.currentStreakDays = ReviewStatsCalculator::_currentStreakDays(answeredDays, todayDate);
  summary.longestStreakDays = ReviewStatsCalculator::_longestStreakDays(answeredDays);
  summary.masteryRatio =
      _answerCount == 0 ? 0.0 : static_cast<double>(_easyAnswerCount) / static_cast<double>(_answerCount);
  summary.totalCardCount = _cards.size();
  summary.totalStudySetCount = _cardsPerStudySet.size();
  summary.totalGroupCount = _liveGroupIds.size();
  return summary;
}
