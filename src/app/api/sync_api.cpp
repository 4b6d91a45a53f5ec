#include "api/sync_api.h"

#include "api/http/http_client.h"
#include "services/sync/sync_protocol.h"

QCoro::Task<PushSyncResult> SyncApi::pushAsync(std::vector<SyncChangePayload> changes, QString deviceId,
                                               QString studySetId) {
  tk::Json list = tk::Json::array();
  for (const auto& change : changes) list.push_back(change.toJson());
  tk::Json body = tk::Json::object();
  body["deviceId"] = deviceId.toStdString();
  body["studySetId"] = studySetId.toStdString();
  body["clientSyncProtocolVersion"] = sync_protocol::clientSyncProtocolVersion;
  body["clientObjectSchemaVersions"] = sync_protocol::clientObjectSchemaVersions();
  body["changes"] = std::move(list);
  const tk::Json answer = co_await HttpClient::postAsync(QStringLiteral("/app-api/v1/sync/push"), std::move(body));
  HttpClient::ensureBusinessSuccess(answer);
  co_return PushSyncResult::fromJson(HttpClient::unwrapData(answer));
}
