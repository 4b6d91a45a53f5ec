#pragma once

#include "toolkit/json/json.h"

#include <QString>

#include <utility>
#include <vector>

// The protocol registry: the client protocol version every sync request
// sends, and the payload schema version of each synced object type.
namespace sync_protocol {

inline constexpr int clientSyncProtocolVersion = 2;

// The 23 object types with their versions, in the order they are sent.
const std::vector<std::pair<QString, int>>& objectSchemaVersions();
// The table as the JSON object of the requests.
tk::Json clientObjectSchemaVersions();

}  // namespace sync_protocol

// "delete"; every other operation ("upsert", "trash") writes the object.
bool isDeleteOperation(const QString& operation);

// The table's version, 1 for a type outside it.
int payloadSchemaVersionForObjectType(const QString& objectType);
