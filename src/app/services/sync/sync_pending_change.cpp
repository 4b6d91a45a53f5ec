/*
 * Converts journal entries between their in-memory form and a database row, and derives the push
 * payload and edited copies from them. toMap and fromMap are counterparts: a column added to one
 * has to be added to the other, or its value is lost between write and read. Blob references are a
 * list in memory and JSON text in the row, whereas staged references are JSON text in both.
 */
#include "services/sync/sync_pending_change.h"

#include "api/models/sync_wire_reading.h"

namespace {

// An absent key, a null and a number all raise with the column's name in the message; an empty
// text is accepted.
QString requiredText(const tk::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) throw tk::JsonError(std::string("a journal row has no text ") + key);
  return QString::fromStdString(it->get<std::string>());
}

// No references give an empty array, so the column holds "[]", the same text fromMap falls back
// to.
tk::Json blobRefsList(const std::vector<QMap<QString, QString>>& refs) {
  tk::Json list = tk::Json::array();
  for (const auto& ref : refs) {
    tk::Json map = tk::Json::object();
    for (auto it = ref.begin(); it != ref.end(); ++it) map[it.key().toStdString()] = it.value().toStdString();
    list.push_back(std::move(map));
  }
  return list;
}

}  // namespace

tk::Json SyncPendingChange::toMap() const {
  tk::Json row = tk::Json::object();
  row["id"] = id.toStdString();
  row["studySetId"] = studySetId.toStdString();
  row["objectType"] = objectType.toStdString();
  row["objectId"] = objectId.toStdString();
  row["operation"] = operation.toStdString();
  row["baseRevision"] = baseRevision;
  row["requiredSyncProtocolVersion"] = requiredSyncProtocolVersion;
  row["payloadSchemaVersion"] = payloadSchemaVersion;
  row["payloadJson"] = payloadJson.toStdString();
  row["blobRefsJson"] = blobRefsList(blobRefs).dump();
  row["stagedRefsJson"] = stagedRefsJson.toStdString();
  // One second past the epoch is stored as 1000. fromMap restores the same instant, but in local
  // time whatever zone the entry was made in.
  row["createdAt"] = createdAt.toMSecsSinceEpoch();
  row["retryCount"] = retryCount;
  row["lastError"] = lastError ? tk::Json(lastError->toStdString()) : tk::Json(nullptr);
  return row;
}

SyncPendingChange SyncPendingChange::fromMap(const tk::Json& row) {
  using namespace sync_wire_reading;
  SyncPendingChange change;
  change.id = requiredText(row, "id");
  change.studySetId = requiredText(row, "studySetId");
  change.objectType = requiredText(row, "objectType");
  change.objectId = requiredText(row, "objectId");
  change.operation = requiredText(row, "operation");
  change.baseRevision = integerAt(row, "baseRevision");
  change.retryCount = integerAt(row, "retryCount");
  change.requiredSyncProtocolVersion = version(row.value("requiredSyncProtocolVersion", tk::Json()));
  change.payloadSchemaVersion = version(row.value("payloadSchemaVersion", tk::Json()));
  change.payloadJson = textAt(row, "payloadJson", QStringLiteral("{}"));
  change.blobRefs = sync_wire_reading::blobRefs(textAt(row, "blobRefsJson", QStringLiteral("[]")));
  change.stagedRefsJson = textAt(row, "stagedRefsJson", QStringLiteral("[]"));
  change.createdAt = QDateTime::fromMSecsSinceEpoch(integerAt(row, "createdAt"));
  // Absent and null both mean no error, while an empty text is kept as an error that is set.
  const auto error = row.find("lastError");
  if (error != row.end() && !error->is_null()) {
    if (!error->is_string()) throw tk::JsonError("a journal row's lastError is no text");
    change.lastError = QString::fromStdString(error->get<std::string>());
  }
  return change;
}

SyncChangePayload SyncPendingChange::toPayload() const {
  // Filled by position, so the order must follow SyncChangePayload; swapping two neighbouring
  // texts would still compile.
  return {id, objectType, objectId, operation, baseRevision, requiredSyncProtocolVersion, payloadSchemaVersion,
          payloadJson, blobRefs};
}

SyncPendingChange SyncPendingChange::copyWith(const SyncPendingChangeChanges& changes) const {
  SyncPendingChange copy = *this;
  copy.payloadJson = changes.payloadJson.value_or(payloadJson);
  copy.payloadSchemaVersion = changes.payloadSchemaVersion.value_or(payloadSchemaVersion);
  copy.requiredSyncProtocolVersion = changes.requiredSyncProtocolVersion.value_or(requiredSyncProtocolVersion);
  copy.blobRefs = changes.blobRefs.value_or(blobRefs);
  // A given empty list replaces the stored text, so clearing the references takes an empty vector,
  // not nullopt.
  if (changes.stagedRefs) copy.stagedRefsJson = SyncStagedRef::listToJson(*changes.stagedRefs);
  return copy;
}
