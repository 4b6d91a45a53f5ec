#pragma once

#include "api/models/analytics_event_input.h"
#include "api/models/batch_event_result.h"
#include "api/analytics_backend.h"

#include <QCoroTask>
#include <QList>

// The upload of client events. It carries the bearer token of a signed-in
// account but never refreshes it: a refused upload stays queued.
class AnalyticsApi {
 public:
  static QCoro::Task<BatchEventResult> batchTrackAsync(QList<AnalyticsEventInput> events);

  // What the exception monitor is given: this upload, and the session
  // controller's fresh-token test.
  static AnalyticsBackend backend();
};
