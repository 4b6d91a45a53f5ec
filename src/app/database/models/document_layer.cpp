/*
 * Turns a layer into a row map and back, and makes changed copies of it. Both map directions share
 * one set of keys; the flags and times pass through conversion helpers, the rest is stored
 * directly.
 */
#include "database/models/document_layer.h"

#include "database/models/record_values.h"

tk::Json DocumentLayer::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["name"] = name.toStdString();
  map["sortIndex"] = sortIndex;
  map["isVisible"] = RecordValues::flag(isVisible);
  map["isLocked"] = RecordValues::flag(isLocked);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

DocumentLayer DocumentLayer::fromMap(const tk::Json& map) {
  return {
      .id = tk::json::textAt(map, "id"),
      .studySetId = tk::json::textAt(map, "studySetId"),
      .filePathName = tk::json::textAt(map, "filePathName"),
      .name = tk::json::textAt(map, "name"),
      .sortIndex = tk::json::integerAt(map, "sortIndex"),
      .isVisible = tk::json::flagAt(map, "isVisible"),
      .isLocked = tk::json::flagAt(map, "isLocked"),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
  };
}

// The id, study set, file and creation time cannot be changed here, so a copy still stands for the
// same layer. The update time does not advance by itself: a caller that wants a newer one has to
// pass it in the changes.
DocumentLayer DocumentLayer::copyWith(const Changes& changes) const {
  DocumentLayer copy = *this;
  copy.name = changes.name.value_or(name);
  copy.sortIndex = changes.sortIndex.value_or(sortIndex);
  copy.isVisible = changes.isVisible.value_or(isVisible);
  copy.isLocked = changes.isLocked.value_or(isLocked);
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime);
  return copy;
}
