#pragma once

#include "database/models/doc_card.h"
#include "models/study_card_review_snapshot.h"

#include <QCoroTask>

#include <optional>

// The review data that goes with a deleted card: captured before the card
// goes, put back after it has come back.
namespace card_review_data {

// None while no review controller is registered.
QCoro::Task<std::optional<StudyCardReviewSnapshot>> captureAsync(DocCard card);
// True when there is nothing to put back.
QCoro::Task<bool> restoreAsync(std::optional<StudyCardReviewSnapshot> snapshot);

}  // namespace card_review_data
