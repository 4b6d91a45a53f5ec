/*
 * Turns one answer into the next due time. The card's state is read from its stored text or
 * rebuilt from its rows, the FSRS scheduler rates it, and the due time it gives is then scaled or
 * replaced by the review intensity. The state written back keeps the scheduler's own due time, so
 * the intensity affects only nextReviewTime.
 */
#include "services/review_scheduler.h"

#include "toolkit/fsrs/card_text.h"

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds. At factor 0.45 a span of 80 seconds would shrink to 36, so it is raised to 60.
constexpr qint64 kMinimumScaledSpan = 60'000;

tk::fsrs::Rating ratingOf(ReviewDifficulty difficulty) {
  switch (difficulty) {
    case ReviewDifficulty::hard:
      return tk::fsrs::Rating::hard;
    case ReviewDifficulty::easy:
      return tk::fsrs::Rating::easy;
    case ReviewDifficulty::normal:
      break;
  }
  return tk::fsrs::Rating::good;
}

double intensityFactor(ReviewIntensity intensity) {
  switch (intensity) {
    case ReviewIntensity::enhanced:
      return 0.7;
    case ReviewIntensity::highFrequency:
      return 0.45;
    case ReviewIntensity::standard:
    case ReviewIntensity::custom:
      break;
  }
  return 1.0;
}

// Stands in for the FSRS difficulty, which runs from 1 to 10, when only the last answer is known;
// without one the card gets the middle value 5.
double legacyDifficulty(const std::optional<ReviewDifficulty>& last) {
  if (last == ReviewDifficulty::hard) return 8.0;
  if (last == ReviewDifficulty::easy) return 3.0;
  return 5.0;
}

}  // namespace

// Polynomial hash kept to 31 bits at each step, so the product cannot overflow: "AB" gives 65 * 31
// + 66 = 2081. Zero becomes 1. Different ids can share a value.
qint64 ReviewScheduler::_stableCardId(const QString& id) {
  quint64 value = 0;
  for (const QChar c : id) value = (value * 31 + c.unicode()) & 0x7FFFFFFFu;
  return value == 0 ? 1 : static_cast<qint64>(value);
}

// Takes the scheduled interval in days as the stability: 36 hours are 2160 minutes, giving 1.5.
// The caller must make sure that lastReviewTime is set, as it is dereferenced unchecked.
double ReviewScheduler::_estimateLegacyStability(const ReviewCard& card, const QDateTime& answerTime) {
  const qint64 start = card.lastReviewTime->toMSecsSinceEpoch();
  const qint64 end = card.nextReviewTime.value_or(answerTime).toMSecsSinceEpoch();
  if (end <= start) return 1.0;
  const qint64 minutes = (end - start) / 60'000;
  return std::clamp(static_cast<double>(minutes) / 1440.0, 0.1, 36500.0);
}

tk::fsrs::Card ReviewScheduler::_rebuildFsrsCard(const ReviewCard& card, const QDateTime& answerTime) {
  const qint64 cardId = _stableCardId(card.id);
  const qint64 due = card.nextReviewTime.value_or(answerTime).toMSecsSinceEpoch();
  // Also guards the two dereferences of lastReviewTime further down.
  if (card.reviewCount < 1 || !card.lastReviewTime) return tk::fsrs::Card::fresh(cardId, due);
  return {.cardId = cardId,
          .state = tk::fsrs::State::review,
          .step = std::nullopt,
          .stability = _estimateLegacyStability(card, answerTime),
          .difficulty = legacyDifficulty(card.lastDifficulty),
          .due = due,
          .lastReview = card.lastReviewTime->toMSecsSinceEpoch()};
}

tk::fsrs::Card ReviewScheduler::_buildFsrsCard(const ReviewCard& card, const QDateTime& answerTime) const {
  const QString stored = card.fsrsCardData.value_or(QString()).trimmed();
  // Only missing or blank text falls back to the rows; unreadable text raises instead of silently
  // resetting the card's state.
  if (stored.isEmpty()) return _rebuildFsrsCard(card, answerTime);
  return tk::fsrs::CardText::read(stored.toStdString());
}

// Scales the span since the last review, not the due time itself: 10 days at 0.7 become 7. A
// factor of 1 returns early, so the minimum span does not apply to it.
qint64 ReviewScheduler::_applyReviewIntensityMillis(qint64 fsrsDue, ReviewIntensity intensity, qint64 lastReviewTime) {
  const double factor = intensityFactor(intensity);
  if (factor == 1.0 || fsrsDue <= lastReviewTime) return fsrsDue;
  const qint64 span = fsrsDue - lastReviewTime;
  return lastReviewTime +
         std::max(static_cast<qint64>(std::round(static_cast<double>(span) * factor)), kMinimumScaledSpan);
}

QDateTime ReviewScheduler::_applyReviewIntensity(const QDateTime& fsrsDue, ReviewIntensity intensity,
                                                 const QDateTime& lastReviewTime) {
  return QDateTime::fromMSecsSinceEpoch(
      _applyReviewIntensityMillis(fsrsDue.toMSecsSinceEpoch(), intensity, lastReviewTime.toMSecsSinceEpoch()));
}

// Custom intervals ignore the FSRS due time and count from the review itself.
qint64 ReviewScheduler::_resolveNextReviewTime(qint64 fsrsDue, ReviewDifficulty difficulty, qint64 lastReviewTime,
                                               const ReviewSettings& settings) {
  if (settings.reviewIntensity == ReviewIntensity::custom) {
    const auto interval = settings.customReviewIntervals.durationForDifficulty(difficulty);
    return lastReviewTime + std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
  }
  return _applyReviewIntensityMillis(fsrsDue, settings.reviewIntensity, lastReviewTime);
}

ReviewScheduleResult ReviewScheduler::scheduleReview(ReviewDifficulty difficulty, const QDateTime& answerTime,
                                                     const ReviewCard& card, const ReviewSettings& settings) const {
  const auto outcome =
      _scheduler.reviewCard(_buildFsrsCard(card, answerTime), ratingOf(difficulty), answerTime.toMSecsSinceEpoch());
  const qint64 lastReviewTime = outcome.log.reviewedAt;
  // In UTC, as the stored cards' times are read: a local time consults the
  // time-zone files on every conversion.
  return {.nextReviewTime = QDateTime::fromMSecsSinceEpoch(
              _resolveNextReviewTime(outcome.card.due, difficulty, lastReviewTime, settings), Qt::UTC),
          .lastReviewTime = QDateTime::fromMSecsSinceEpoch(lastReviewTime, Qt::UTC),
          .fsrsCardData = tk::fsrs::CardText::write(outcome.card)};
}
