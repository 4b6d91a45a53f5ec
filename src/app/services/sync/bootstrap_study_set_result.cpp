/*
 * Builds the result from a JSON map, with its values given in the order of the fields.
 */
#include "services/sync/bootstrap_study_set_result.h"

#include "services/sync/sync_wire_reading.h"

BootstrapStudySetResult BootstrapStudySetResult::fromJson(const tk::Json& map) {
  using namespace sync_wire_reading;
  return {objectListAt<PulledSyncChange>(map, "objects"), integerAt(map, "latestSeq"), flagAt(map, "cloudDeleted")};
}
