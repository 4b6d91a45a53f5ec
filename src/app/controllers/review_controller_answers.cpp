/*
 * Saves the answer to one review card. The scheduler works out the next review time from the
 * stored card, then the review record, the card row and the group's last review time are written
 * in one transaction. Only after that succeeds are the loaded cards, the statistics and the group
 * list brought up to date, so a failed save leaves the observable state as it was.
 */
#include <QDebug>
#include <QUuid>

#include "controllers/review_controller.h"
#include "database/models/record_values.h"
#include "toolkit/async/error_router.h"
#include "base/state_error.h"

namespace {

// The repositories report failure as false, but a transaction action fails only by raising, so
// each answer is turned into an exception here.
void require(bool done, const QString& message) {
  if (!done) throw StateError(message);
}

}  // namespace

ReviewScheduleResult ReviewController::_scheduleAnswer(ReviewDifficulty difficulty, const QDateTime& answerTime,
                                                       const ReviewCard& card) const {
  // Both kinds of unreadable state end up here and share the fallback below; other exceptions
  // leave the method.
  std::exception_ptr unreadable;
  try {
    return _scheduler.scheduleReview(difficulty, answerTime, card, settings.value());
  } catch (const tk::fsrs::CardFormatError&) {
    unreadable = std::current_exception();
  } catch (const tk::JsonError&) {
    unreadable = std::current_exception();
  }
  qWarning().noquote() << QStringLiteral("复习卡片 %1 的复习状态无法读取，按新卡片安排: ").arg(card.id) +
                              tk::ErrorRouter::describe(unreadable);
  // Only this copy is reset, and only for scheduling. The saved card still counts on from the
  // stored value: with 7 reviews and an unreadable state it is scheduled as if it had 0, yet
  // stored with 8.
  ReviewCard asNew = card;
  asNew.fsrsCardData.reset();
  asNew.reviewCount = 0;
  return _scheduler.scheduleReview(difficulty, answerTime, asNew, settings.value());
}

QCoro::Task<std::optional<ReviewCard>> ReviewController::saveReviewResultAsync(ReviewDifficulty difficulty,
                                                                               QString reviewCardId,
                                                                               QDateTime answerTime) {
  const auto self = shared_from_this();
  reviewCardId = reviewCardId.trimmed();
  if (reviewCardId.isEmpty()) co_return std::nullopt;
  auto database = co_await DBHelper::instance().database();
  const auto stored = co_await _cardRepos.getAsync(reviewCardId, *database);
  if (!stored) co_return std::nullopt;

  const ReviewScheduleResult result = _scheduleAnswer(difficulty, answerTime, *stored);
  ReviewCard card = *stored;
  card.lastReviewTime = result.lastReviewTime;
  card.nextReviewTime = result.nextReviewTime;
  card.lastDifficulty = difficulty;
  card.reviewCount += 1;
  card.fsrsCardData = result.fsrsCardData;
  card.updatedTime = answerTime;
  const ReviewRecord record{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                            .reviewCardId = card.id,
                            .reviewedAt = answerTime,
                            .difficulty = difficulty};
  const bool saved =
      co_await _runLoggedAsync(QStringLiteral("保存复习结果失败: "), [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        require(co_await _recordRepos.insertAsync(record, txn),
                QStringLiteral("Failed to insert review record for ") + card.id);
        require(co_await _cardRepos.updateAsync(card, txn), QStringLiteral("Failed to update review card ") + card.id);
        // Trimming follows the insert so that the new record is among those it considers.
        require(co_await _recordRepos.trimToLatestAsync(card.id, txn),
                QStringLiteral("Failed to trim review records for ") + card.id);
        tk::Json columns = tk::Json::object();
        columns["lastReviewTime"] = RecordValues::millis(answerTime);
        require(co_await _groupRepos.updateMapByIdAsync(card.groupId, columns, txn),
                QStringLiteral("Failed to update review group ") + card.groupId);
      });
  if (!saved) co_return std::nullopt;
  _replaceLoadedCard(card);
  // The id must be noted before the refresh, which with afterAnswer reads again just the cards
  // answered since the last count.
  _statsService.noteAnsweredCard(card.id);
  co_await _refreshReviewGroupItemsSafelyAsync(StatsLoad::afterAnswer);
  co_return card;
}

void ReviewController::_replaceLoadedCard(const ReviewCard& card) {
  auto loaded = loadedReviewCards.value();
  const auto found = std::find_if(loaded.begin(), loaded.end(), [&](const auto& entry) { return entry.id == card.id; });
  // A card that is not in the loaded list leaves it untouched, and nothing is published.
  if (found == loaded.end()) return;
  *found = card;
  loadedReviewCards.set(loaded);
}
