/*
 * Reads and puts back a card's review snapshot through whichever review controller is registered
 * at the time of the call.
 */
#include "pages/command/card_review_data.h"

#include "controllers/review_controller.h"
#include "base/registered_controller.h"

namespace card_review_data {

QCoro::Task<std::optional<StudyCardReviewSnapshot>> captureAsync(DocCard card) {
  const auto reviews = registeredController<ReviewController>();
  if (!reviews) co_return std::nullopt;
  co_return co_await reviews->captureStudyCardReviewSnapshotAsync(card.id, card.studysetId);
}

QCoro::Task<bool> restoreAsync(std::optional<StudyCardReviewSnapshot> snapshot) {
  const auto reviews = registeredController<ReviewController>();
  // A missing controller answers true as well, so true does not prove that anything was written
  // back.
  if (!snapshot || snapshot->isEmpty() || !reviews) co_return true;
  co_return co_await reviews->restoreStudyCardReviewSnapshotAsync(*snapshot);
}

}  // namespace card_review_data
