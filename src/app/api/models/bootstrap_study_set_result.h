#pragma once

#include "api/models/pulled_sync_change.h"
#include "toolkit/json/json.h"

#include <vector>

// A whole snapshot of a study set: one upsert per live object.
struct BootstrapStudySetResult {
  std::vector<PulledSyncChange> objects;
  qint64 latestSeq = 0;
  bool cloudDeleted = false;

  static BootstrapStudySetResult fromJson(const tk::Json& map);
};
