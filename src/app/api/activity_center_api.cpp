/*
 * Fetches the activity list and keeps the entries that can be shown, raising if the envelope
 * reports a failure.
 */
#include "api/activity_center_api.h"

#include "api/http/http_client.h"

QCoro::Task<std::vector<ActivityCenterItem>> ActivityCenterApi::fetchPublishedActivitiesAsync() {
  const tk::Json answer = co_await HttpClient::getAsync(QStringLiteral("/app-api/v1/activity-center"));
  HttpClient::ensureBusinessSuccess(answer);
  // The list is the envelope's "data" itself, which unwrapData keeps for
  // maps only.
  const auto data = answer.find("data");
  std::vector<ActivityCenterItem> items;
  // A missing list, or data of another type, gives an empty result and no error.
  if (data == answer.end() || !data->is_array()) co_return items;
  for (const tk::Json& element : *data) {
    if (!element.is_object()) continue;
    ActivityCenterItem item = ActivityCenterItem::fromJson(element);
    if (!item.posterDownloadUrl.isEmpty()) items.push_back(std::move(item));
  }
  co_return items;
}
