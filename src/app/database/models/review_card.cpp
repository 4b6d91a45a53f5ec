#include "database/models/review_card.h"

#include "database/models/row_values.h"

tk::Json ReviewCard::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["groupId"] = groupId.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["studyCardId"] = studyCardId.toStdString();
  map["reviewSortIndex"] = reviewSortIndex;
  map["nextReviewTime"] = RowValues::optionalMs(nextReviewTime);
  map["lastReviewTime"] = RowValues::optionalMs(lastReviewTime);
  map["creationTime"] = RowValues::msOf(creationTime);
  map["updatedTime"] = RowValues::msOf(updatedTime);
  map["lastDifficulty"] = lastDifficulty ? tk::Json(RowValues::indexOf(*lastDifficulty)) : tk::Json();
  map["reviewCount"] = reviewCount;
  map["fsrsCardData"] = RowValues::optionalText(fsrsCardData);
  return map;
}

ReviewCard ReviewCard::fromMap(const tk::Json& map) {
  using namespace tk::json;
  const bool hasDifficulty = !map.value("lastDifficulty", tk::Json()).is_null();
  return ReviewCard{.id = textAt(map, "id"),
                    .groupId = textAt(map, "groupId"),
                    .studySetId = textAt(map, "studySetId"),
                    .studyCardId = textAt(map, "studyCardId"),
                    .reviewSortIndex = optionalIntegerAt(map, "reviewSortIndex").value_or(0),
                    .nextReviewTime = RowValues::optionalTimeAt(map, "nextReviewTime"),
                    .lastReviewTime = RowValues::optionalTimeAt(map, "lastReviewTime"),
                    .creationTime = RowValues::timeAt(map, "creationTime"),
                    .updatedTime = RowValues::timeAt(map, "updatedTime"),
                    .lastDifficulty = hasDifficulty ? std::optional(RowValues::enumAt<ReviewDifficulty>(
                                                          map, "lastDifficulty", kReviewDifficultyCount))
                                                    : std::nullopt,
                    .reviewCount = optionalIntegerAt(map, "reviewCount").value_or(0),
                    .fsrsCardData = optionalTextAt(map, "fsrsCardData")};
}
