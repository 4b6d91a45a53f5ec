/*
 * Sends the platform, version and build number in one request and parses the unwrapped answer,
 * after the envelope check has had its chance to raise.
 */
#include "api/app_update_api.h"

#include "api/http/http_client.h"

QCoro::Task<AppUpdateInfo> AppUpdateApi::checkUpdateAsync(QString currentVersion, qint64 buildNumber) {
  tk::Json body = tk::Json::object();
  body["platform"] = "windows";
  body["version"] = currentVersion.toStdString();
  body["buildNumber"] = buildNumber;
  const tk::Json answer = co_await HttpClient::postAsync(QStringLiteral("/app-api/v1/app/update/check"), body);
  HttpClient::ensureBusinessSuccess(answer);
  co_return AppUpdateInfo::fromJson(HttpClient::unwrapData(answer));
}
