/*
 * Turns a review card group into a row map and back. The card count is carried as stored and not
 * checked against the group's members, and a deleted group converts like any other, with its flag
 * set.
 */
#include "database/models/review_card_group.h"

#include "database/models/record_values.h"

tk::Json ReviewCardGroup::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["name"] = name.toStdString();
  map["sortIndex"] = sortIndex;
  map["cardCount"] = cardCount;
  map["lastReviewTime"] = RecordValues::optionalMillis(lastReviewTime);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["isDeleted"] = RecordValues::flag(isDeleted);
  return map;
}

ReviewCardGroup ReviewCardGroup::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // The sort index and card count fall back to 0 when absent or null, and lastReviewTime to none;
  // the ids, name and creation time have no fallback.
  return ReviewCardGroup{.id = textAt(map, "id"),
                         .studySetId = textAt(map, "studySetId"),
                         .name = textAt(map, "name"),
                         .sortIndex = optionalIntegerAt(map, "sortIndex").value_or(0),
                         .cardCount = optionalIntegerAt(map, "cardCount").value_or(0),
                         .lastReviewTime = RecordValues::optionalTimeAt(map, "lastReviewTime"),
                         .creationTime = RecordValues::timeAt(map, "creationTime"),
                         .isDeleted = flagAt(map, "isDeleted")};
}
