/*
 * Writes one event in its upload form; the time is converted to UTC here, so occurredAtUtc may be
 * filled in any time zone.
 */
#include "api/models/analytics_event_input.h"

#include "api/models/model_json.h"

tk::Json AnalyticsEventInput::toJson() const {
  return {{"eventId", tk::toJson(eventId)},
          {"eventName", tk::toJson(eventName)},
          {"deviceId", tk::toJson(deviceId)},
          {"clientPlatform", tk::toJson(clientPlatform)},
          {"occurredAtUtc", model_json::dateTimeText(occurredAtUtc.toUTC())},
          {"channel", tk::toJson(channel)},
          {"properties", properties}};
}
