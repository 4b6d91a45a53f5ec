/*
 * Converts a text or picture on a review card to and from a row map, and finds the file behind a
 * picture. The data field is stored and loaded as plain text whatever the type; only
 * resolvePicturePath treats it as a path, and only when asked. A row with an unusable picture path
 * therefore still loads.
 */
#include "database/models/review_object.h"

#include "database/models/record_values.h"
#include "toolkit/storage/stored_path.h"

tk::Json ReviewObject::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["reviewCardId"] = reviewCardId.toStdString();
  map["side"] = RecordValues::index(side);
  map["type"] = RecordValues::index(type);
  map["data"] = data.toStdString();
  map["offsetX"] = offsetX;
  map["offsetY"] = offsetY;
  map["width"] = width;
  map["height"] = height;
  map["radian"] = radian;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

ReviewObject ReviewObject::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // A row without a coordinate unit version reads as 0, while a newly made object starts at 1, so
  // the two stay distinguishable. A side or type outside its enum throws std::out_of_range.
  return ReviewObject{.id = textAt(map, "id"),
                      .studySetId = textAt(map, "studySetId"),
                      .reviewCardId = textAt(map, "reviewCardId"),
                      .side = RecordValues::indexAt<ReviewCardSide>(map, "side", kReviewCardSideCount),
                      .type = RecordValues::indexAt<ReviewObjectType>(map, "type", kReviewObjectTypeCount),
                      .data = textAt(map, "data"),
                      .offsetX = realAt(map, "offsetX"),
                      .offsetY = realAt(map, "offsetY"),
                      .width = realAt(map, "width"),
                      .height = realAt(map, "height"),
                      .radian = realAt(map, "radian"),
                      .creationTime = RecordValues::timeAt(map, "creationTime"),
                      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
                      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0)};
}

std::optional<QString> ReviewObject::resolvePicturePath(const QString& studySetFolder) const {
  // For a text object the data is what the user reads, so it must never reach the path lookup: a
  // text "a.png" would otherwise be taken for a file.
  if (type != ReviewObjectType::picture) return std::nullopt;
  return tk::StoredPath::resolve(studySetFolder, data);
}
