#pragma once

#include <QString>

#include <optional>

// A payload brought to the current form of its object type.
struct SyncMigratedPayload {
  QString payloadJson;
  qint64 payloadSchemaVersion = 1;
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
