#pragma once

#include "services/sync/push_sync_result.h"
#include "services/sync/sync_change_payload.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The sync requests of this client to the application server.
class SyncApi {
 public:
  // One batch of a study set's changes, in the order given. Raises what the
  // server client raises.
  static QCoro::Task<PushSyncResult> pushAsync(std::vector<SyncChangePayload> changes, QString deviceId,
                                               QString studySetId);
};
