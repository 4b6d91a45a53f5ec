/*
 * Turns a review card into a row map and back, using RecordValues for times and indices. Values
 * that may be unset are written as null rather than left out, so the map has the same keys for
 * each card. Times come back in UTC, but QDateTime compares instants, so they still equal the
 * local times they were saved from.
 */
#include "database/models/review_card.h"

#include "database/models/record_values.h"

tk::Json ReviewCard::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["groupId"] = groupId.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["studyCardId"] = studyCardId.toStdString();
  map["reviewSortIndex"] = reviewSortIndex;
  map["nextReviewTime"] = RecordValues::optionalMillis(nextReviewTime);
  map["lastReviewTime"] = RecordValues::optionalMillis(lastReviewTime);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["updatedTime"] = RecordValues::millis(updatedTime);
  // Null marks a card without a rating; 0 could not, as it is the index of hard.
  map["lastDifficulty"] = lastDifficulty ? tk::Json(RecordValues::index(*lastDifficulty)) : tk::Json();
  map["reviewCount"] = reviewCount;
  map["fsrsCardData"] = RecordValues::optionalText(fsrsCardData);
  return map;
}

ReviewCard ReviewCard::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // Only an absent or null rating reads as none. A present one must be valid: 3 makes indexAt
  // throw instead of quietly dropping the rating.
  const bool hasDifficulty = !RecordValues::isAbsentOrNull(map, "lastDifficulty");
  // An absent or null reviewSortIndex or reviewCount reads as 0, whereas the ids, creationTime and
  // updatedTime are required.
  return ReviewCard{.id = textAt(map, "id"),
                    .groupId = textAt(map, "groupId"),
                    .studySetId = textAt(map, "studySetId"),
                    .studyCardId = textAt(map, "studyCardId"),
                    .reviewSortIndex = optionalIntegerAt(map, "reviewSortIndex").value_or(0),
                    .nextReviewTime = RecordValues::optionalTimeAt(map, "nextReviewTime"),
                    .lastReviewTime = RecordValues::optionalTimeAt(map, "lastReviewTime"),
                    .creationTime = RecordValues::timeAt(map, "creationTime"),
                    .updatedTime = RecordValues::timeAt(map, "updatedTime"),
                    .lastDifficulty = hasDifficulty ? std::optional(RecordValues::indexAt<ReviewDifficulty>(
                                                          map, "lastDifficulty", kReviewDifficultyCount))
                                                    : std::nullopt,
                    .reviewCount = optionalIntegerAt(map, "reviewCount").value_or(0),
                    .fsrsCardData = optionalTextAt(map, "fsrsCardData")};
}
