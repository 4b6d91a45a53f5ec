/*
 * Carries the changes of one page beside its sequence number and the flags that qualify it.
 */
#pragma once

#include "api/models/pulled_sync_change.h"
#include "toolkit/json/json.h"

#include <vector>

// One page of a pull.
struct PullSyncResult {
  std::vector<PulledSyncChange> changes;
  qint64 latestSeq = 0;
  bool hasMore = false;
  bool needBootstrap = false;
  bool cloudDeleted = false;

  static PullSyncResult fromJson(const tk::Json& map);
};
