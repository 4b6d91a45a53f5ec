#pragma once

#include "database/models/study_set.h"
#include "services/sync/sync_pull_outcome.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The pull, enable and realtime side of sync that the silent recovery
// drives; the sync controller supplies it.
class SyncRemoteOperations {
 public:
  virtual ~SyncRemoteOperations() = default;
  // Binds the set on the server again; raises when that fails.
  virtual QCoro::Task<void> enableStudySetAsync(StudySet studySet) = 0;
  // Never raises: a failure is recorded on the set's setting.
  virtual QCoro::Task<SyncPullOutcome> pullBeforeOpenAsync(QString studySetId) = 0;
  // True when a sync connection is active afterwards.
  virtual QCoro::Task<bool> syncRealtimeConnectionForCurrentStateAsync() = 0;
  virtual QCoro::Task<void> refreshPagesAfterPullIfNeededAsync(SyncPullOutcome outcome) = 0;
};
