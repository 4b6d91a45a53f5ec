#include "controllers/review_draft_controller.h"

void ReviewDraftController::clearForNextCard() {}

void ReviewDraftController::clearAll() {
  clearForNextCard();
  enabled.set(false);
}
