#pragma once

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include "services/sync/sync_study_set_setting.h"

// The sync engine's local state of study sets, as the library and the
// review statistics use it. The sync subsystem registers its store in the
// dependency container; without one registered there is no sync state.
class SyncLocalStore {
 public:
  virtual ~SyncLocalStore() = default;

  // Deletes every sync row of the study set in one transaction, then the
  // staged files they named.
  virtual QCoro::Task<void> purgeStudySetSyncStateAsync(QString studySetId) = 0;
  // Study-set id to its setting, for the sets of those owners.
  virtual QCoro::Task<QHash<QString, SyncStudySetSetting>> getSettingsForOwnerAccountIdsAsync(QStringList owners) = 0;
};
