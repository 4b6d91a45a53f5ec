/*
 * Builds the result from a JSON map; the three flags differ only by position, so their order
 * matters.
 */
#include "services/sync/pull_sync_result.h"

#include "services/sync/sync_wire_reading.h"

PullSyncResult PullSyncResult::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  return {objectListAt<PulledSyncChange>(map, "changes"), integerAt(map, "latestSeq"), flagAt(map, "hasMore"),
          flagAt(map, "needBootstrap"), flagAt(map, "cloudDeleted")};
}
