/*
 * Maps a mind map's record to a row and back, and makes renamed copies of it.
 */
#include "database/models/mind_map.h"

#include "database/models/record_values.h"

tk::Json MindMap::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["name"] = name.toStdString();
  map["isMaster"] = RecordValues::flag(isMaster);
  map["creationTime"] = RecordValues::millis(creationTime);
  return map;
}

MindMap MindMap::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return MindMap{.id = textAt(map, "id"),
                 .studySetId = textAt(map, "studySetId"),
                 .name = textAt(map, "name"),
                 .isMaster = flagAt(map, "isMaster"),
                 .creationTime = RecordValues::timeAt(map, "creationTime")};
}

// The copy keeps the id and creation time, so it stands for the same map under a new name; this
// record stays unchanged.
MindMap MindMap::copyWith(QString newName) const {
  MindMap copy = *this;
  copy.name = std::move(newName);
  return copy;
}
