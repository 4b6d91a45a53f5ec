#include "database/models/review_record.h"

#include "database/models/row_values.h"

#include <stdexcept>

tk::Json ReviewRecord::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["reviewCardId"] = reviewCardId.toStdString();
  map["reviewedAt"] = RowValues::msOf(reviewedAt);
  map["difficulty"] = RowValues::indexOf(difficulty);
  return map;
}

ReviewRecord ReviewRecord::fromMap(const tk::Json& map) {
  if (map.value("difficulty", tk::Json()).is_null()) throw std::invalid_argument("Review difficulty is required");
  using namespace tk::json;
  return ReviewRecord{.id = textAt(map, "id"),
                      .reviewCardId = textAt(map, "reviewCardId"),
                      .reviewedAt = RowValues::timeAt(map, "reviewedAt"),
                      .difficulty = RowValues::enumAt<ReviewDifficulty>(map, "difficulty", kReviewDifficultyCount)};
}
