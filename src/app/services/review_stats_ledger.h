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
  // Builds a ledger from the rows of a whole count as they come.
  class Reader;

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
  // Of several records of one id, the one read last.
  static std::vector<Record> _lastOfEachId(std::vector<Record> records);
  // Keeps the card with its records, unique by id, in order.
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

// The groups' rows first, then the cards', then the answers'.
class ReviewStatsLedger::Reader {
 public:
  void addGroup(const tk::SqlRow& row);
  void addCard(const tk::SqlRow& row);
  void addRecord(const tk::SqlRow& row);
  ReviewStatsLedger finish() &&;

 private:
  struct ReadCard {
    QString id;
    Card card;
    bool inLiveGroup;
  };

  ReviewStatsLedger _ledger;
  // Every card read, in the order first read; of several rows of one card
  // the last one counts.
  std::vector<ReadCard> _cards;
  QHash<QString, std::size_t> _cardAt;
  // The answers of cards in live groups in the order read, each with its
  // card's place in _cards; of several rows of one answer the last one
  // counts, even under another card.
  std::vector<std::pair<std::size_t, Record>> _counted;

  // Whether each of _counted is the last row of its answer.
  std::vector<bool> _lastRowsOfEachAnswer() const;
};
