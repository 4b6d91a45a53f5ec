/*
 * Reads the answer to a push into accepted changes and conflicts. Both lists go through one
 * template that calls the element type's own fromJson, and absent fields take defaults instead of
 * raising.
 */
#include "api/models/push_sync_result.h"

#include "api/models/sync_wire_reading.h"

namespace {

template <typename T>
std::vector<T> objectsAt(const tk::Json& map, const char* key) {
  std::vector<T> read;
  const auto it = map.is_object() ? map.find(key) : map.end();
  // A map that is no object returns here before the iterator is dereferenced.
  if (!map.is_object() || it == map.end() || !it->is_array()) return read;
  for (const auto& element : *it) {
    // [{...}, 5, {...}] gives two elements, in their order.
    if (element.is_object()) read.push_back(T::fromJson(element));
  }
  return read;
}

}  // namespace

AcceptedSyncChange AcceptedSyncChange::fromJson(const tk::Json& map) {
  return {sync_wire_reading::textAt(map, "clientChangeId"), sync_wire_reading::integerAt(map, "revision")};
}

SyncConflict SyncConflict::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  return {textAt(map, "clientChangeId"), textAt(map, "objectType"), textAt(map, "objectId"),
          integerAt(map, "serverRevision"), textAt(map, "serverPayloadJson", QStringLiteral("{}"))};
}

PushSyncResult PushSyncResult::fromJson(const tk::Json& map) {
  return {objectsAt<AcceptedSyncChange>(map, "accepted"), objectsAt<SyncConflict>(map, "conflicts"),
          sync_wire_reading::integerAt(map, "latestSeq")};
}
