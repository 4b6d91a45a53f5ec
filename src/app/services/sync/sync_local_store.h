#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "services/sync/push_sync_result.h"
#include "services/sync/sync_pending_change.h"
#include "services/sync/sync_study_set_setting.h"

// The only reader and writer of the sync engine's tables in the
// application database. It keeps nothing between calls and catches
// nothing: database and file errors reach the caller. Registered in the
// dependency container; without one registered there is no sync state.
class SyncLocalStore {
 public:
  virtual ~SyncLocalStore() = default;

  // Deletes every sync row of the study set in one transaction, then the
  // staged files they named.
  virtual QCoro::Task<void> purgeStudySetSyncStateAsync(QString studySetId);
  // The same, keeping the study set's settings row.
  QCoro::Task<void> resetStudySetSyncArtifactsAsync(QString studySetId);
  // Study-set id to its setting, for the sets of those owners.
  virtual QCoro::Task<QHash<QString, SyncStudySetSetting>> getSettingsForOwnerAccountIdsAsync(QStringList owners);

  QCoro::Task<void> enqueuePendingChangeAsync(SyncPendingChange change);
  // All rows in one transaction; nothing for an empty list.
  QCoro::Task<void> enqueuePendingChangesAsync(std::vector<SyncPendingChange> changes);
  QCoro::Task<std::vector<SyncPendingChange>> getPendingChangesAsync(QString studySetId, int limit = 100);
  QCoro::Task<qint64> countPendingChangesAsync(QString studySetId);
  // Deletes the accepted rows, rebases the object's other rows on its new
  // revision and raises its stored revision, all in one transaction.
  QCoro::Task<void> confirmAcceptedChangesAsync(std::vector<SyncPendingChange> pushed,
                                                QHash<QString, AcceptedSyncChange> accepted);
  QCoro::Task<qint64> getObjectRevisionAsync(QString objectId, QString objectType, QString studySetId);

  QCoro::Task<void> incrementStagedResourceRefCountAsync(QString snapshotId);
  // The staged path when the last reference went (the row is gone then).
  QCoro::Task<std::optional<QString>> decrementStagedResourceRefCountAsync(QString snapshotId);

  // Statements of at most this many bound ids.
  static constexpr int confirmChunk = 400;

 private:
  QCoro::Task<void> _ensureBlobCacheStudySetColumnAsync();
  QCoro::Task<void> _deleteStudySetRowsAsync(QString studySetId, bool keepSetting);
};
