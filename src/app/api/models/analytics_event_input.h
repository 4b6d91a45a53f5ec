#pragma once

#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

// One analytics event as the server's event upload takes it.
struct AnalyticsEventInput {
  QString eventId;
  QString eventName;
  QString deviceId;
  QString clientPlatform;
  QDateTime occurredAtUtc;
  QString channel;
  tk::Json properties = tk::Json::object();

  // The seven keys in this order; the time as ISO 8601 text in UTC.
  tk::Json toJson() const;
};
