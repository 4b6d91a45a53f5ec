/*
 * Builds a page from its JSON record, reading missing numbers as 0 and missing flags as false.
 */
#include "api/models/pull_sync_result.h"

#include "api/models/sync_wire_reading.h"

PullSyncResult PullSyncResult::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  return {objectListAt<PulledSyncChange>(map, "changes"), integerAt(map, "latestSeq"), flagAt(map, "hasMore"),
          flagAt(map, "needBootstrap"), flagAt(map, "cloudDeleted")};
}
