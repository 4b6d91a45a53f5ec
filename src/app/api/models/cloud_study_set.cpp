/*
 * Converts a cloud study set between two forms: the wire map, with ISO 8601 dates and nested
 * objects, and a flat cache row, with milliseconds, 0 or 1 flags and JSON kept as text. Each
 * reader must be paired with its own writer, since the two forms share key names but not value
 * types. A new member has to be added to all four methods, at the same position in both readers.
 */
#include "api/models/cloud_study_set.h"

#include "api/models/sync_wire_reading.h"

CloudStudySet CloudStudySet::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  // Values are matched by position, so swapping two integers such as cloudSizeBytes and
  // syncDeviceCount would compile and silently exchange them.
  return {textAt(map, "studySetId"),
          textAt(map, "name"),
          integerAt(map, "latestSeq"),
          isoDateAt(map, "updatedAt").value_or(QDateTime::currentDateTime()),
          integerAt(map, "cloudSizeBytes"),
          integerAt(map, "syncDeviceCount"),
          versionAt(map, "requiredSyncProtocolVersion"),
          schemaVersionMap(memberOrNull(map, "requiredObjectSchemaVersions")),
          flagAt(map, "isCloudDeleted"),
          isoDateAt(map, "recoverableUntil"),
          cloudStudySetBindingStatusFromName(textAt(map, "deviceBindingStatus"))};
}

tk::Json CloudStudySet::toJson() const {
  tk::Json map = tk::Json::object();
  map["studySetId"] = tk::toJson(studySetId);
  map["name"] = tk::toJson(name);
  map["latestSeq"] = latestSeq;
  map["updatedAt"] = tk::toJson(updatedAt.toString(Qt::ISODateWithMs));
  map["cloudSizeBytes"] = cloudSizeBytes;
  map["syncDeviceCount"] = syncDeviceCount;
  map["requiredSyncProtocolVersion"] = requiredSyncProtocolVersion;
  map["requiredObjectSchemaVersions"] = sync_wire_reading::schemaVersionMapToJson(requiredObjectSchemaVersions);
  map["isCloudDeleted"] = isCloudDeleted;
  // No recovery date is written as an explicit null, so the key is always there and reads back as
  // unset.
  map["recoverableUntil"] = recoverableUntil ? tk::toJson(recoverableUntil->toString(Qt::ISODateWithMs)) : tk::Json();
  map["deviceBindingStatus"] = tk::toJson(cloudStudySetBindingStatusName(deviceBindingStatus));
  return map;
}

tk::Json CloudStudySet::toCacheRow() const {
  tk::Json row = tk::Json::object();
  row["studySetId"] = tk::toJson(studySetId);
  row["name"] = tk::toJson(name);
  row["latestSeq"] = latestSeq;
  // Milliseconds since the epoch name the same instant in any time zone: half past one second
  // after the epoch in UTC is stored as 1500.
  row["updatedAt"] = updatedAt.toMSecsSinceEpoch();
  row["cloudSizeBytes"] = cloudSizeBytes;
  row["syncDeviceCount"] = syncDeviceCount;
  row["requiredSyncProtocolVersion"] = requiredSyncProtocolVersion;
  // The nested map is dumped to text under a key ending in "Json", which fromCacheRow decodes
  // before rebuilding the versions.
  row["requiredObjectSchemaVersionsJson"] =
      sync_wire_reading::schemaVersionMapToJson(requiredObjectSchemaVersions).dump();
  row["isCloudDeleted"] = isCloudDeleted ? 1 : 0;
  row["recoverableUntil"] = recoverableUntil ? tk::Json(recoverableUntil->toMSecsSinceEpoch()) : tk::Json();
  row["deviceBindingStatus"] = tk::toJson(cloudStudySetBindingStatusName(deviceBindingStatus));
  return row;
}

// A missing updatedAt becomes the epoch here, while fromJson uses the current time, so an
// incomplete cached row looks old instead of freshly updated. The deleted flag is true for exactly
// 1, matching what toCacheRow writes; another integer reads as false.
CloudStudySet CloudStudySet::fromCacheRow(const tk::Json& row) {
  using namespace sync_wire_reading;
  return {textAt(row, "studySetId"),
          textAt(row, "name"),
          integerAt(row, "latestSeq"),
          dateFromMillis(memberOrNull(row, "updatedAt")).value_or(QDateTime::fromMSecsSinceEpoch(0)),
          integerAt(row, "cloudSizeBytes"),
          integerAt(row, "syncDeviceCount"),
          versionAt(row, "requiredSyncProtocolVersion"),
          schemaVersionMap(_decodePayload(textAt(row, "requiredObjectSchemaVersionsJson"))),
          integerAt(row, "isCloudDeleted") == 1,
          dateFromMillis(memberOrNull(row, "recoverableUntil")),
          cloudStudySetBindingStatusFromName(textAt(row, "deviceBindingStatus"))};
}
