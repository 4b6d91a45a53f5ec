/*
 * Converts staged file references, staged copies and server blobs between JSON and their structs.
 * References also travel as a list in one text, which listToJson writes and listFromJson reads
 * back. Reading replaces absent fields with defaults.
 */
#include "api/models/sync_staged_ref.h"

#include "api/models/sync_wire_reading.h"

tk::Json SyncStagedRef::toJson() const {
  tk::Json map = tk::Json::object();
  map["usage"] = usage.toStdString();
  map["snapshotId"] = snapshotId.toStdString();
  map["stagedPath"] = stagedPath.toStdString();
  map["fileName"] = fileName.toStdString();
  map["mimeType"] = mimeType.toStdString();
  map["sha256"] = sha256.toStdString();
  return map;
}

SyncStagedRef SyncStagedRef::fromJson(const tk::Json& map) {
  using sync_wire_reading::textAt;
  // The default type replaces a missing or null "mimeType"; the other texts become empty.
  return {textAt(map, "usage"),    textAt(map, "snapshotId"),
          textAt(map, "stagedPath"), textAt(map, "fileName"),
          textAt(map, "mimeType", QStringLiteral("application/octet-stream")), textAt(map, "sha256")};
}

QString SyncStagedRef::listToJson(const std::vector<SyncStagedRef>& refs) {
  tk::Json list = tk::Json::array();
  for (const auto& ref : refs) list.push_back(ref.toJson());
  return QString::fromStdString(list.dump());
}

std::vector<SyncStagedRef> SyncStagedRef::listFromJson(const QString& text) {
  std::vector<SyncStagedRef> refs;
  const auto list = tk::json::tryParse(text.toStdString());
  // Text that does not parse and JSON that is no array both end here.
  if (!list || !list->is_array()) return refs;
  for (const auto& element : *list) {
    // Elements that are no objects are skipped, so one bad entry does not lose the rest.
    if (element.is_object()) refs.push_back(fromJson(element));
  }
  return refs;
}

SyncBlob SyncBlob::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  // The values are matched to fields by position, so a reordered struct needs the same change
  // here; the size comes before the type.
  return {textAt(map, "studySetId"), textAt(map, "blobId"), textAt(map, "sha256"), integerAt(map, "sizeBytes"),
          textAt(map, "mimeType", QStringLiteral("application/octet-stream"))};
}

SyncStagedResource SyncStagedResource::fromMap(const tk::Json& row) {
  using namespace sync_wire_reading;
  // Positional as well: sizeBytes follows mimeType, and refCount comes before the two times.
  return {textAt(row, "snapshotId"), textAt(row, "studySetId"), textAt(row, "sha256"),
          textAt(row, "mimeType", QStringLiteral("application/octet-stream")), integerAt(row, "sizeBytes"),
          textAt(row, "stagedPath"), integerAt(row, "refCount"), integerAt(row, "createdAt"),
          integerAt(row, "updatedAt")};
}
