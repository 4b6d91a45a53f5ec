/*
 * Reads a study set's snapshot; the values are matched to members by position, so their order must
 * follow the declaration.
 */
#include "api/models/bootstrap_study_set_result.h"

#include "api/models/sync_wire_reading.h"

BootstrapStudySetResult BootstrapStudySetResult::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  return {objectListAt<PulledSyncChange>(map, "objects"), integerAt(map, "latestSeq"), flagAt(map, "cloudDeleted")};
}
