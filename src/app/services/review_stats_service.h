#pragma once

#include <QCoroTask>
#include <QSet>
#include <QStringList>

#include <memory>

#include "models/review_stats_summary.h"
#include "services/review_stats_data_set.h"
#include "services/review_stats_ledger.h"

// Loads the review rows of the visible study sets and summarises them. A
// whole count keeps its rows in a ledger; after an answer only the answered
// cards are read again into it. Loads run one at a time (the controller
// drops a load asked for while one runs), each awaited by the owner, which
// stays alive until it ends.
class ReviewStatsService {
 public:
  // A whole count. Failures of the queries reach the caller.
  QCoro::Task<ReviewStatsSummary> loadSummaryAsync();
  // The card's answer is saved: the next load reads it again. Answers noted
  // while a load runs are read before that load ends.
  void noteAnsweredCard(const QString& reviewCardId) { _answeredCards.insert(reviewCardId); }
  // Reads the cards noted since the last load into the ledger; a whole
  // count when there is no ledger or the visible owners changed.
  QCoro::Task<ReviewStatsSummary> loadSummaryAfterAnswerAsync();
  QCoro::Task<ReviewStatsDataSet> _loadDataSetFromDatabaseAsync();

 private:
  static QCoro::Task<bool> _hasSyncWarningAsync(QStringList owners);
  // Reads every noted card again, also those noted while it reads.
  QCoro::Task<void> _readAnsweredCardsAsync(ReviewStatsLedger& ledger, QStringList owners);

  std::shared_ptr<ReviewStatsLedger> _ledger;
  QStringList _ledgerOwners;
  QSet<QString> _answeredCards;
};
