#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "models/review_stats_summary.h"
#include "services/review_stats_data_set.h"
#include "utils/local_day_lookup.h"

// A compact copy of what the review statistics count: the live groups and,
// of each review card in one, its due time and its kept answers. A whole
// count builds it once (on a worker: it reads every row); an answer then
// replaces the one card it touched, so the figures after an answer cost a
// read of that card instead of every row. Rows are read leniently: a
// missing or malformed value reads as empty text, the epoch, `normal` or 0.
class ReviewStatsLedger {
 public:
  static ReviewStatsLedger fromDataSet(const ReviewStatsDataSet& dataSet);

  // What a count of every row would now hold of the card, from its row
  // and its answer rows as read now; no row: the card is no longer counted.
  void replaceCard(const QString& cardId, const std::optional<tk::SqlRow>& cardRow, const tk::SqlRows& recordRows);
  // Without the sync warning, which the rows do not tell.
  ReviewStatsSummary summaryAt(const QDateTime& now) const;

 private:
  struct Record {
    QString id;
    qint64 reviewedAt;
    qint64 julianDay;
    ReviewDifficulty difficulty;
  };
  struct Card {
    QString groupId;
    QString studySetId;
    qint64 nextReviewTime;
    // Oldest first, ties by id.
    std::vector<Record> records;
  };

  Record _readRecord(const tk::SqlRow& row);
  // Keeps the card, its records unique by id (a later row wins) and in order.
  void _insert(const QString& id, Card card, std::vector<Record> records);
  void _erase(const QString& id);
  // Adds the card to the running tallies, or with -1 takes it out.
  void _tally(const Card& card, qint64 sign);

  QSet<QString> _liveGroupIds;
  QHash<QString, Card> _cards;
  LocalDayLookup _days;
  // The tallies over every counted answer and card, kept as cards change
  // so that a summary walks the cards only.
  std::map<qint64, qint64> _answersPerDay;
  qint64 _answerCount = 0;
  qint64 _easyAnswerCount = 0;
  QHash<QString, qint64> _cardsPerStudySet;
};
