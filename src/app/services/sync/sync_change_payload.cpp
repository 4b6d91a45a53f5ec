#include "services/sync/sync_change_payload.h"

tk::Json SyncChangePayload::toJson() const {
  tk::Json refs = tk::Json::array();
  for (const auto& ref : blobRefs) {
    tk::Json map = tk::Json::object();
    for (auto it = ref.begin(); it != ref.end(); ++it) map[it.key().toStdString()] = it.value().toStdString();
    refs.push_back(std::move(map));
  }
  tk::Json map = tk::Json::object();
  map["clientChangeId"] = clientChangeId.toStdString();
  map["objectType"] = objectType.toStdString();
  map["objectId"] = objectId.toStdString();
  map["operation"] = operation.toStdString();
  map["baseRevision"] = baseRevision;
  map["requiredSyncProtocolVersion"] = requiredSyncProtocolVersion;
  map["payloadSchemaVersion"] = payloadSchemaVersion;
  map["payloadJson"] = payloadJson.toStdString();
  map["blobRefs"] = std::move(refs);
  return map;
}
