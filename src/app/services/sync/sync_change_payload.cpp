/*
 * Writes one change as JSON in two ways with the same fields: toJson builds an object, while
 * appendJsonTo adds text to the end of a caller's buffer. Both take the leading keys from headOf
 * and the references from blobRefsOf, so a key added to either helper reaches both forms.
 */
#include "services/sync/sync_change_payload.h"

#include <algorithm>
#include <array>

namespace {

// What the JSON encoder writes for an ASCII byte inside a string; empty
// for a byte it writes as it is.
const std::array<std::string, 128>& asciiEscapes() {
  static const std::array<std::string, 128> escapes = [] {
    std::array<std::string, 128> table;
    const char* hex = "0123456789abcdef";
    for (int c = 0; c < 0x20; ++c) table[c] = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    table['\b'] = "\\b";
    table['\t'] = "\\t";
    table['\n'] = "\\n";
    table['\f'] = "\\f";
    table['\r'] = "\\r";
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    return table;
  }();
  return escapes;
}

// The text as the encoder writes a JSON string; text beyond ASCII is left
// to the encoder, which checks its UTF-8.
void appendJsonString(std::string& out, const std::string& text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass as
  // ASCII. This test also keeps the index into the 128 entries below in range.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out += tk::Json(text).dump();
    return;
  }
  const auto& escapes = asciiEscapes();
  out += '"';
  // Marks the start of the run not yet copied. For a"b the loop copies a, writes \" and moves the
  // mark to b, which the append after the loop copies.
  auto plain = text.begin();
  for (auto it = text.begin(); it != text.end(); ++it) {
    const std::string& escape = escapes[static_cast<unsigned char>(*it)];
    if (escape.empty()) continue;
    out.append(plain, it);
    out += escape;
    plain = it + 1;
  }
  out.append(plain, text.end());
  out += '"';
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
  // The payload stays JSON text inside a string, not a nested object, so {"a":1} is written as
  // "{\"a\":1}".
  map["payloadJson"] = payloadJson.toStdString();
  map["blobRefs"] = blobRefsOf(*this);
  return map;
}

void SyncChangePayload::appendJsonTo(std::string& out) const {
  std::string head = headOf(*this).dump();
  // Takes off the closing brace so that two more fields can follow. headOf always sets keys, so
  // the comma added next always has a field before it.
  head.pop_back();
  out += head;
  out += ",\"payloadJson\":";
  appendJsonString(out, payloadJson.toStdString());
  out += ",\"blobRefs\":";
  out += blobRefsOf(*this).dump();
  out += '}';
}
