/*
 * Converts one review answer to and from a row map, storing the rating by its index.
 */
#include "database/models/review_record.h"

#include "database/models/record_values.h"

#include <stdexcept>

tk::Json ReviewRecord::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["reviewCardId"] = reviewCardId.toStdString();
  map["reviewedAt"] = RecordValues::millis(reviewedAt);
  map["difficulty"] = RecordValues::index(difficulty);
  return map;
}

ReviewRecord ReviewRecord::fromMap(const tk::Json& map) {
  // Catches both an absent and a null rating, which indexAt would report as a tk::JsonError. An
  // index such as 3 passes here and ends in std::out_of_range below.
  if (RecordValues::isAbsentOrNull(map, "difficulty")) throw std::invalid_argument("Review difficulty is required");
  using namespace tk::json;
  return ReviewRecord{.id = textAt(map, "id"),
                      .reviewCardId = textAt(map, "reviewCardId"),
                      .reviewedAt = RecordValues::timeAt(map, "reviewedAt"),
                      .difficulty = RecordValues::indexAt<ReviewDifficulty>(map, "difficulty", kReviewDifficultyCount)};
}
