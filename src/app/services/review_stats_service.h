#pragma once

#include <QCoroTask>
#include <QStringList>

#include "models/review_stats_summary.h"
#include "services/review_stats_data_set.h"

// Loads the review rows of the visible study sets and summarises them.
class ReviewStatsService {
 public:
  // Failures of the queries reach the caller.
  QCoro::Task<ReviewStatsSummary> loadSummaryAsync();
  QCoro::Task<ReviewStatsDataSet> _loadDataSetFromDatabaseAsync();

 private:
  static QCoro::Task<bool> _hasSyncWarningAsync(QStringList owners);
};
