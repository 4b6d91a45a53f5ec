/*
 * Builds an activity from a map, replacing a member's default only when its key is present, so
 * partial maps still work.
 */
#include "api/models/activity_center_item.h"

#include "api/models/model_json.h"

ActivityCenterItem ActivityCenterItem::fromJson(const tk::Json& map) {
  ActivityCenterItem item;
  if (const tk::Json* title = model_json::present(map, "title")) item.title = tk::json::textForm(*title);
  if (const tk::Json* url = model_json::present(map, "posterDownloadUrl")) item.posterDownloadUrl = tk::json::textForm(*url);
  return item;
}
