/*
 * Holds the review history card by card, with running tallies beside it, so that figures for a
 * given moment come from memory. A whole count feeds the Reader groups, cards and answers in that
 * order, since each step looks up what the one before stored; finish() then inserts the cards of
 * live groups. replaceCard() does the same for one card by taking it out and putting it in anew.
 * Both ways end in _insert(), and the tallies change in _tally() alone, so they agree with _cards
 * as long as cards enter and leave through _insert() and _erase(). summaryAt() changes nothing.
 */
#include "services/review_stats_ledger.h"

#include <algorithm>

#include "database/models/record_values.h"
#include "services/review_stats_calculator.h"

namespace {

// The result points into the row or at the shared null, so it must not outlive the row.
const tk::Json& columnOf(const tk::SqlRow& row, const char* column) {
  static const tk::Json null;
  const auto found = row.find(column);
  return found != row.end() ? *found : null;
}

QString textOf(const tk::SqlRow& row, const char* column) {
  const tk::Json& value = columnOf(row, column);
  return value.is_null() ? QString() : tk::json::textForm(value);
}

// The moment `_dateFromMillis` reads, without the local time it would work
// out for it: that asks the time-zone rules each time.
qint64 millisOf(const tk::SqlRow& row, const char* column) {
  // An unreadable due time becomes 0, the epoch, so such a card counts as due and overdue rather
  // than dropping out.
  return RecordValues::lenientInteger(columnOf(row, column)).value_or(0);
}

}  // namespace

ReviewStatsLedger::Record ReviewStatsLedger::_readRecord(const tk::SqlRow& row) {
  const qint64 reviewedAt = millisOf(row, "reviewedAt");
  // The day is kept as a number, ready to key _answersPerDay. An unreadable difficulty still
  // counts as an answer, but not as an easy one, so it lowers the mastery ratio.
  return {textOf(row, "id"), reviewedAt, _days.dayOf(reviewedAt).toJulianDay(),
          ReviewStatsCalculator::_nullableDifficultyFromIndex(columnOf(row, "difficulty"))
              .value_or(ReviewDifficulty::normal)};
}

void ReviewStatsLedger::Reader::addGroup(const tk::SqlRow& row) {
  const QString id = textOf(row, "id");
  // Any value other than 1 keeps the group live.
  if (!id.isEmpty() && ReviewStatsCalculator::_intFromValue(columnOf(row, "isDeleted")) != 1)
    _ledger._liveGroupIds.insert(id);
}

void ReviewStatsLedger::Reader::addCard(const tk::SqlRow& row) {
  QString id = textOf(row, "id");
  if (id.isEmpty()) return;
  Card card{textOf(row, "groupId"), textOf(row, "studySetId"), millisOf(row, "nextReviewTime"), {}};
  // Decided once, here, which is why the groups must be read before the cards. Cards outside live
  // groups are kept too, so that a later row can overrule an earlier one either way.
  const bool inLiveGroup = _ledger._liveGroupIds.contains(card.groupId);
  const auto earlier = _cardAt.constFind(id);
  if (earlier != _cardAt.constEnd()) {
    // Overwritten in place: the card's index, which _cardAt holds, stays the same.
    _cards[*earlier] = {std::move(id), std::move(card), inLiveGroup};
    return;
  }
  // The size before the push is the new card's index, and the id is copied here before the next
  // line moves it away.
  _cardAt.insert(id, _cards.size());
  _cards.push_back({std::move(id), std::move(card), inLiveGroup});
}

void ReviewStatsLedger::Reader::addRecord(const tk::SqlRow& row) {
  const auto card = _cardAt.constFind(textOf(row, "reviewCardId"));
  // Answers of unknown cards, or of cards outside live groups, stop here, so the rows passed in
  // may cover more than the counted cards.
  if (card == _cardAt.constEnd() || !_cards[*card].inLiveGroup) return;
  Record record = _ledger._readRecord(row);
  if (!record.id.isEmpty()) _counted.emplace_back(*card, std::move(record));
}

// Rows of one answer share their id's hash: only rows of equal hash are
// compared, after sorting them by it, which costs far less than keeping
// hundreds of thousands of ids in a table while reading.
std::vector<bool> ReviewStatsLedger::Reader::_lastRowsOfEachAnswer() const {
  std::vector<std::pair<std::size_t, std::size_t>> byHash;
  byHash.reserve(_counted.size());
  for (std::size_t i = 0; i < _counted.size(); ++i) byHash.emplace_back(qHash(_counted[i].second.id), i);
  // Pairs of equal hash fall in order of their index, which is the order read.
  std::sort(byHash.begin(), byHash.end());
  std::vector<bool> last(_counted.size(), true);
  for (std::size_t run = 0; run < byHash.size();) {
    std::size_t end = run + 1;
    while (end < byHash.size() && byHash[end].first == byHash[run].first) ++end;
    // In the order read within a run.
    for (std::size_t a = run; a < end; ++a) {
      // A row loses its mark once a later row has the same id. If ids A, B, A shared one hash, row
      // 0 would differ from row 1 but equal row 2, giving false, true, true.
      for (std::size_t b = a + 1; b < end && last[byHash[a].second]; ++b)
        last[byHash[a].second] = _counted[byHash[a].second].second.id != _counted[byHash[b].second].second.id;
    }
    run = end;
  }
  return last;
}

ReviewStatsLedger ReviewStatsLedger::Reader::finish() && {
  // What only reading needed is let go here, on the thread that finishes.
  _cardAt = {};
  // Must come before the loop below, which moves the records, and with them the ids compared here,
  // out of _counted.
  const std::vector<bool> last = _lastRowsOfEachAnswer();
  std::vector<std::vector<Record>> recordsOfCard(_cards.size());
  for (std::size_t i = 0; i < _counted.size(); ++i) {
    if (last[i]) recordsOfCard[_counted[i].first].push_back(std::move(_counted[i].second));
  }
  _counted = {};
  for (std::size_t i = 0; i < _cards.size(); ++i) {
    ReadCard& read = _cards[i];
    if (read.inLiveGroup) _ledger._insert(read.id, std::move(read.card), std::move(recordsOfCard[i]));
  }
  // A member is not moved by a plain return, so without std::move the whole ledger would be
  // copied.
  return std::move(_ledger);
}

ReviewStatsLedger ReviewStatsLedger::fromDataSet(const ReviewStatsDataSet& dataSet) {
  Reader reader;
  for (const auto& row : dataSet.groupRows) reader.addGroup(row);
  for (const auto& row : dataSet.cardRows) reader.addCard(row);
  for (const auto& row : dataSet.recordRows) reader.addRecord(row);
  return std::move(reader).finish();
}

void ReviewStatsLedger::replaceCard(const QString& cardId, const std::optional<tk::SqlRow>& cardRow,
                                    const tk::SqlRows& recordRows) {
  // Taken out first, so that each early return below leaves the card uncounted.
  _erase(cardId);
  if (!cardRow || textOf(*cardRow, "id") != cardId) return;
  Card card{textOf(*cardRow, "groupId"), textOf(*cardRow, "studySetId"), millisOf(*cardRow, "nextReviewTime"), {}};
  // The live groups are those of the last whole count; this call does not refresh them.
  if (cardId.isEmpty() || !_liveGroupIds.contains(card.groupId)) return;
  std::vector<Record> records;
  for (const auto& row : recordRows) {
    if (textOf(row, "reviewCardId") != cardId) continue;
    Record record = _readRecord(row);
    if (!record.id.isEmpty()) records.push_back(std::move(record));
  }
  _insert(cardId, std::move(card), _lastOfEachId(std::move(records)));
}

std::vector<ReviewStatsLedger::Record> ReviewStatsLedger::_lastOfEachId(std::vector<Record> records) {
  // Equal ids stay in row order, so the last of each run is the later row.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  std::vector<Record> last;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::size_t end = i;
    while (end + 1 < records.size() && records[end + 1].id == records[i].id) ++end;
    last.push_back(std::move(records[end]));
    // Jumps to the end of the run, and the loop steps past it: ids a, a, b keep the rows at 1 and
    // 2.
    i = end;
  }
  return last;
}

// The id must not be in _cards yet, or the old card would stay in the tallies. replaceCard()
// erases it first, and the Reader holds each id once.
void ReviewStatsLedger::_insert(const QString& id, Card card, std::vector<Record> records) {
  card.records = std::move(records);
  std::sort(card.records.begin(), card.records.end(), [](const Record& a, const Record& b) {
    return a.reviewedAt != b.reviewedAt ? a.reviewedAt < b.reviewedAt : a.id < b.id;
  });
  // Before the next line, which empties the card by moving it.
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
    // Days at zero must go, because summaryAt() takes each key as a day with answers and would
    // otherwise stretch a streak. Study sets below are dropped likewise, as their number is the
    // size of the map.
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
  // The week is the seven days after today: on 1 June it runs from the start of 2 June up to, not
  // including, the start of 9 June.
  const qint64 weekEnd = todayDate.addDays(8).startOfDay().toMSecsSinceEpoch();

  ReviewStatsSummary summary = ReviewStatsSummary::empty(now);
  QSet<QString> todayGroups;
  for (const Card& card : _cards) {
    // At 10:00, a card due at 08:00 today is due but not overdue, one due yesterday is both, and
    // one due at 18:00 today is neither.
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
    // The last two answers decide, whatever their dates: hard, hard, easy counts, while hard,
    // easy, easy no longer does.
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
  // Three easy answers of four give 0.75; with no answers the division is skipped.
  summary.masteryRatio =
      _answerCount == 0 ? 0.0 : static_cast<double>(_easyAnswerCount) / static_cast<double>(_answerCount);
  summary.totalCardCount = _cards.size();
  summary.totalStudySetCount = _cardsPerStudySet.size();
  summary.totalGroupCount = _liveGroupIds.size();
  return summary;
}
