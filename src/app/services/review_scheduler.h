#pragma once

#include <QDateTime>
#include <QString>

#include "database/models/review_card.h"
#include "models/review_settings.h"
#include "toolkit/fsrs/scheduler.h"

// When a card is due after an answer.
struct ReviewScheduleResult {
  QDateTime nextReviewTime;
  QDateTime lastReviewTime;
  QString fsrsCardData;
};

// Schedules answers with FSRS and then shortens or replaces its interval by
// the review intensity. Touches no storage.
class ReviewScheduler {
 public:
  // Raises tk::fsrs::CardFormatError (or tk::JsonError) when the card's
  // stored state cannot be read.
  ReviewScheduleResult scheduleReview(ReviewDifficulty difficulty, const QDateTime& answerTime, const ReviewCard& card,
                                      const ReviewSettings& settings) const;

  static qint64 _stableCardId(const QString& id);
  static double _estimateLegacyStability(const ReviewCard& card, const QDateTime& answerTime);
  static QDateTime _applyReviewIntensity(const QDateTime& fsrsDue, ReviewIntensity intensity,
                                         const QDateTime& lastReviewTime);

 private:
  // From the card's stored state, or from its rows when it has none.
  static tk::fsrs::Card _rebuildFsrsCard(const ReviewCard& card, const QDateTime& answerTime);
  tk::fsrs::Card _buildFsrsCard(const ReviewCard& card, const QDateTime& answerTime) const;
  // Times in milliseconds since the epoch: answers are scheduled in bulk,
  // and local-time objects are slow to compute with.
  static qint64 _applyReviewIntensityMillis(qint64 fsrsDue, ReviewIntensity intensity, qint64 lastReviewTime);
  static qint64 _resolveNextReviewTime(qint64 fsrsDue, ReviewDifficulty difficulty, qint64 lastReviewTime,
                                       const ReviewSettings& settings);

  tk::fsrs::Scheduler _scheduler;
};
