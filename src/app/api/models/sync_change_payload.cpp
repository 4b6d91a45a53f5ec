/*
 * Writes a pushed change either as a JSON tree or straight into a text buffer. Both ways share the
 * helpers for the leading keys and the blob references, so a key added to only one way would make
 * the two forms differ. Only the payload is handled differently, since it can be large.
 */
#include "api/models/sync_change_payload.h"

#include "toolkit/json/json_quick_writer.h"

namespace {

// The text as the encoder writes a JSON string; the encoder itself raises
// for text that is not UTF-8.
void appendJsonString(std::string& out, const std::string& text) {
  // The quick writer reports false for text it does not handle, and the slower encoder then writes
  // it.
  if (!tk::json::QuickWriter::appendString(out, text)) out += tk::Json(text).dump();
}

tk::Json blobRefsOf(const SyncChangePayload& change) {
  tk::Json refs = tk::Json::array();
  for (const auto& ref : change.blobRefs) {
    tk::Json map = tk::Json::object();
    for (auto it = ref.begin(); it != ref.end(); ++it) map[it.key().toStdString()] = it.value().toStdString();
    refs.push_back(std::move(map));
  }
  return refs;
}

// The keys before the payload.
tk::Json headOf(const SyncChangePayload& change) {
  tk::Json map = tk::Json::object();
  map["clientChangeId"] = change.clientChangeId.toStdString();
  map["objectType"] = change.objectType.toStdString();
  map["objectId"] = change.objectId.toStdString();
  map["operation"] = change.operation.toStdString();
  map["baseRevision"] = change.baseRevision;
  map["requiredSyncProtocolVersion"] = change.requiredSyncProtocolVersion;
  map["payloadSchemaVersion"] = change.payloadSchemaVersion;
  return map;
}

}  // namespace

tk::Json SyncChangePayload::toJson() const {
  tk::Json map = headOf(*this);
  map["payloadJson"] = payloadJson.toStdString();
  map["blobRefs"] = blobRefsOf(*this);
  return map;
}

void SyncChangePayload::appendJsonTo(std::string& out) const {
  std::string head = headOf(*this).dump();
  // Drops the closing brace so that the object can go on: {"a":1} becomes {"a":1 and the next key
  // follows after a comma. The head has seven keys, so the comma is never the first thing in the
  // object.
  head.pop_back();
  out += head;
  out += ",\"payloadJson\":";
  appendJsonString(out, payloadJson.toStdString());
  out += ",\"blobRefs\":";
  out += blobRefsOf(*this).dump();
  // Closes the object whose brace was taken off above.
  out += '}';
}
