#pragma once

#include "api/models/activity_center_item.h"

#include <QCoroTask>

#include <vector>

// The published activities of the application server. Raises what
// HttpClient raises, and ApiRequestException for an unsuccessful envelope.
class ActivityCenterApi {
 public:
  // In the server's order; elements that are no object, and activities
  // without a poster address, are left out.
  static QCoro::Task<std::vector<ActivityCenterItem>> fetchPublishedActivitiesAsync();
};
