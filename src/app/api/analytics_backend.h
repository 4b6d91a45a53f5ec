#pragma once

#include "api/models/analytics_event_input.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// What the exception monitor needs of the server client: the batch upload
// of events (raising on any failure) and a signed-in test that may refresh
// the session. The account subsystem installs both; until then nothing is
// delivered and nobody counts as signed in.
struct AnalyticsBackend {
  std::function<QCoro::Task<void>(QList<AnalyticsEventInput> events)> batchTrackAsync;
  std::function<QCoro::Task<bool>(QString reason)> ensureSignedInAsync;
};
