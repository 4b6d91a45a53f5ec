#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "api/models/cloud_study_set.h"
#include "api/models/pulled_sync_change.h"
#include "api/models/push_sync_result.h"
#include "services/sync/sync_failure_info.h"
#include "services/sync/sync_journal_run.h"
#include "services/sync/sync_pending_change.h"
#include "api/models/sync_staged_ref.h"
#include "services/sync/sync_study_set_setting.h"
#include "toolkit/sqlite/sql_executor.h"

// A write of a study set's status fields.
struct SyncStatusChange {
  StudySetSyncStatus status = StudySetSyncStatus::pending;
  // False keeps the stored errors; true replaces them with the failure
  // (none clears them).
  bool replaceErrors = true;
  std::optional<SyncFailureInfo> failure;
  // Switches the set's sync off as well.
  bool disableSync = false;
};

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
  // The object's pending rows made on an older revision are based on this
  // one, their last error cleared.
  QCoro::Task<void> rebaseObjectChangesAsync(QString studySetId, QString objectType, QString objectId,
                                             qint64 revision);
  QCoro::Task<qint64> getObjectRevisionAsync(QString objectId, QString objectType, QString studySetId);
  // The same for many objects of one type at once: the stored revisions
  // (objects without one are absent) and each object's newest entry.
  QCoro::Task<QHash<QString, qint64>> getObjectRevisionsAsync(QString studySetId, QString objectType,
                                                              QStringList objectIds);
  QCoro::Task<QHash<QString, SyncPendingChange>> findPendingChangesByObjectsAsync(QString studySetId,
                                                                                 QString objectType,
                                                                                 QStringList objectIds);
  // In one transaction, for each run whose set still syncs: its replaced
  // rows go, its new rows come and the copies are counted; a run whose set
  // stopped syncing gives up its staged copies instead. The ids of the sets
  // written.
  QCoro::Task<QSet<QString>> writeJournalRunAsync(std::vector<SyncJournalRun> runs);

  QCoro::Task<void> incrementStagedResourceRefCountAsync(QString snapshotId);
  // The staged path when the last reference went (the row is gone then).
  QCoro::Task<std::optional<QString>> decrementStagedResourceRefCountAsync(QString snapshotId);

  // The row, or a local-only setting of that id when there is none.
  QCoro::Task<SyncStudySetSetting> getSettingAsync(QString studySetId);
  // The whole row, written as it is.
  QCoro::Task<void> saveSettingAsync(SyncStudySetSetting setting);
  // Writes only the status fields, and only while the set's sync is on and
  // not paused, so a disable or pause made meanwhile stays. True when a
  // field changed.
  QCoro::Task<bool> saveSyncStatusAsync(QString studySetId, SyncStatusChange change);

  // The object's newest entry.
  QCoro::Task<std::optional<SyncPendingChange>> findPendingChangeByObjectAsync(QString objectId, QString objectType,
                                                                             QString studySetId);
  QCoro::Task<void> deletePendingChangeAsync(QString id);
  // Each row's retry count rises by one and its last error becomes the text.
  QCoro::Task<void> markPendingChangesFailedAsync(QStringList ids, QString error);

  QCoro::Task<std::optional<SyncStagedResource>> findStagedResourceByShaAsync(QString studySetId, QString sha256);
  QCoro::Task<void> saveStagedResourceAsync(SyncStagedResource resource);
  QCoro::Task<void> retainStagedRefsAsync(std::vector<SyncStagedRef> refs);
  // Counts each copy down, all in one transaction; a copy whose last
  // reference went is deleted, its file after the commit.
  QCoro::Task<void> releaseStagedRefsAsync(std::vector<SyncStagedRef> refs);

  QCoro::Task<std::optional<SyncBlob>> findCachedBlobAsync(QString studySetId, QString localPath, QString sha256);
  QCoro::Task<std::optional<SyncBlob>> findCachedBlobByShaAsync(QString studySetId, QString sha256);
  // One entry per (study set, path, digest), marked uploaded.
  QCoro::Task<void> saveBlobCacheAsync(SyncBlob blob, QString localPath);

  // The pull position: 0 before the first pull. An update replaces the row.
  QCoro::Task<qint64> getLastPulledSeqAsync(QString studySetId);
  QCoro::Task<void> updateLastPulledSeqAsync(QString studySetId, qint64 seq);

  QCoro::Task<void> saveCloudStudySetAsync(CloudStudySet cloudStudySet);
  // The cache becomes exactly this list, in one transaction.
  QCoro::Task<void> saveCloudStudySetsAsync(std::vector<CloudStudySet> cloudStudySets);
  // Newest first.
  QCoro::Task<std::vector<CloudStudySet>> getCachedCloudStudySetsAsync();

  QCoro::Task<std::vector<SyncStagedResource>> getAllStagedResourcesAsync();
  // Every non-empty snapshot id that some journal entry names.
  QCoro::Task<QSet<QString>> getReferencedSnapshotIdsAsync();
  QCoro::Task<void> deleteStagedResourceAsync(QString snapshotId);
  // The files that exist, in list order; the first that cannot be deleted
  // raises and ends it.
  static void _deleteStagedFiles(const QStringList& paths);
  // --- Quarantined pulled changes -------------------------------------------
  // Records the revisions of pulled changes whose payload could not be read,
  // so that the apply passes over them, and flags the set's setting with
  // the code "SYNC-FORMAT-QUARANTINED" and the objects in its detail; the
  // status stays as it is.
  QCoro::Task<void> recordQuarantinedChangesAsync(QString studySetId, std::vector<PulledSyncChange> changes);

  // Statements of at most this many bound ids.
  static constexpr int confirmChunk = 400;
  // Four arguments an object: within the 999 of older SQLite builds.
  static constexpr std::size_t revisionChunk = 200;
  // Runs the query once per chunk of ids, the chunk bound after the
  // arguments as one JSON list (read with json_each): one statement text
  // whatever the count, so its prepared form is reused.
  static QCoro::Task<tk::SqlRows> queryByIdsAsync(tk::SqlExecutor& executor, QString sql, tk::SqlArgs args,
                                                  QStringList ids);

 private:
  QCoro::Task<void> _ensureBlobCacheStudySetColumnAsync();
  QCoro::Task<void> _deleteStudySetRowsAsync(QString studySetId, bool keepSetting);
  QCoro::Task<QStringList> _getStagedPathsByStudySetAsync(QString studySetId);
  static std::vector<tk::SqlStatement> _retainStatements(const std::vector<SyncStagedRef>& refs);
  // The staged paths whose last reference went.
  static QCoro::Task<QStringList> _releaseStagedRefsIn(tk::SqlExecutor& executor, std::vector<SyncStagedRef> refs);
  QCoro::Task<std::optional<SyncBlob>> _findCachedBlobAsync(QString studySetId, QString sha256,
                                                            std::optional<QString> localPath);
};
