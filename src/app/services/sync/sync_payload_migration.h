#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <memory>
#include <optional>

// A payload brought to the current form of its object type.
struct SyncMigratedPayload {
  QString payloadJson;
  qint64 payloadSchemaVersion = 1;
  // The decoded payload, when the climb read it and left it as it was.
  std::shared_ptr<const tk::Json> unchangedPayload;
};

// Brings one sync payload to the current payload schema of its object type
// through the content row ladder; the result always carries the type's
// current version. Deletes pass unchanged. A payload newer than this client
// understands, or a row the ladder cannot read, raises FormatError.
// resolvedTapeCoordinateSpace is the space of the document a tape lies on,
// for tapes written before they kept their own.
SyncMigratedPayload migrateSyncPayloadToCurrent(qint64 payloadSchemaVersion, const QString& objectType,
                                                const QString& operation, const QString& payloadJson,
                                                std::optional<int> resolvedTapeCoordinateSpace = std::nullopt);

// As migrateSyncPayloadToCurrent, except that a payload the climb leaves as
// it was keeps its text, and comes with its decoded form for the steps
// that read it next.
SyncMigratedPayload migrateSyncPayloadKeepingUnchangedText(
    qint64 payloadSchemaVersion, const QString& objectType, const QString& operation, const QString& payloadJson,
    std::optional<int> resolvedTapeCoordinateSpace = std::nullopt);

// Whether the payload, written as JSON text at its type's current version,
// comes out of migrateSyncPayloadToCurrent as the same text: a journal entry
// made from a current row then needs no climb when it is pushed.
bool isSyncPayloadInCurrentForm(const QString& objectType, const QString& operation, const tk::Json& payload);
