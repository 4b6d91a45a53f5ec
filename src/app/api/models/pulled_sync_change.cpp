/*
 * Reads one change and gives access to its payload, held as JSON text with an optional decoded
 * copy.
 */
#include "api/models/pulled_sync_change.h"

#include "api/models/sync_wire_reading.h"

PulledSyncChange PulledSyncChange::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  // The values follow the field order; decodedPayload stays null.
  return {integerAt(map, "seq"),
          textAt(map, "studySetId"),
          textAt(map, "deviceId"),
          textAt(map, "objectType"),
          textAt(map, "objectId"),
          textAt(map, "operation"),
          integerAt(map, "revision"),
          versionAt(map, "requiredSyncProtocolVersion"),
          versionAt(map, "payloadSchemaVersion"),
          textAt(map, "payloadJson", QStringLiteral("{}")),
          blobRefsValue(memberOrNull(map, "blobRefs"))};
}

tk::Json PulledSyncChange::payload() const { return decodedPayload ? *decodedPayload : _decodePayload(payloadJson); }

void PulledSyncChange::rewritePayload(const tk::Json& payload) {
  payloadJson = tk::json::dump(payload);
  // payload() prefers the decoded copy, so keeping it would hide the new text.
  decodedPayload.reset();
}
