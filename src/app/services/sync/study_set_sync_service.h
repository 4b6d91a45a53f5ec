#pragma once

#include "database/models/study_set.h"
#include "api/models/cloud_study_set.h"
#include "database/repos/sync_change_recorder.h"
#include "services/sync/sync_journal_writer.h"
#include "services/sync/sync_local_store.h"
#include "services/sync/sync_pull_outcome.h"
#include "api/models/sync_staged_ref.h"
#include "toolkit/async/async_mutex.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/json/json.h"
#include "toolkit/sqlite/sql_types.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The sync engine: it keeps each synced study set's journal of changed
// objects, with their files staged as immutable copies, and pushes it to
// the application server in batches, with the files uploaded first.
// Created on first use; everything it keeps in memory is lost at exit, the
// durable state is the sync tables.
class SyncRemoteApplyService;

class StudySetSyncService : public QObject, public SyncJournalWriter {
  Q_OBJECT

 public:
  static std::shared_ptr<StudySetSyncService> shared();
  static StudySetSyncService& instance() { return *shared(); }

  // Journals one change of a synced object: nothing unless the set's sync
  // is on and not paused. Failures after the gate are recorded on the set's
  // setting and never reach the caller.
  QCoro::Task<void> enqueueObjectChangeAsync(QString objectId, QString objectType, QString operation,
                                             QString payloadJson, QString studySetId,
                                             bool scheduleFlush = true) override;
  // A run of changes as if journaled one by one, with the reads and writes
  // of the whole run shared: one setting read per set, one worker pass over
  // the payloads, set-based reads per object type and one transaction. A
  // change that fails alone is recorded on its set's setting, which stays
  // failed; a failure of the run itself reaches the caller.
  QCoro::Task<void> enqueueObjectChangesAsync(std::vector<SyncObjectChange> changes,
                                              bool scheduleFlush = true) override;
  QCoro::Task<void> markStudySetPendingAsync(QString studySetId) override;
  QCoro::Task<SyncStudySetSetting> getSettingAsync(QString studySetId) override;

  // One flush at a time per set: a call while one runs gets that one. True
  // when the last push left no pending row.
  QCoro::Task<bool> flushPendingChangesAsync(QString studySetId, bool drainQueue = false);
  // The same for a set the current account sees; every failure is swallowed.
  QCoro::Task<void> flushPendingChangesSilentlyAsync(QString studySetId, bool drainQueue = false);
  // Each enabled, unpaused set of the visible owners, one after another.
  QCoro::Task<void> flushAllPendingChangesSilentlyAsync();

  // Uploads one file and records it in the blob cache.
  QCoro::Task<SyncBlob> uploadBlobFileAsync(QString studySetId, QString filePath, QString mimeType);

  // Work begun under an older generation of a set abandons itself.
  qint64 _currentGeneration(const QString& studySetId) const { return _generations.value(studySetId, 0); }
  // Cancels the auto flush, forgets the back-off and any snapshot being
  // written, and raises the generation; returns the new one.
  qint64 _beginExclusiveSyncReset(const QString& studySetId);

  // --- Enabling sync and the cloud copy's lifecycle -----------------------
  // Binds the set on the server, clears its old sync state and journals its
  // whole content, then drains the journal in the background. Raises.
  QCoro::Task<void> enableStudySetAsync(StudySet studySet);
  // The set's own row, without its recycle-bin state.
  QCoro::Task<void> enqueueStudySetMetadataAsync(StudySet studySet, bool scheduleFlush = true);
  QCoro::Task<void> pushStudySetMetadataAsync(StudySet studySet) { return enqueueStudySetMetadataAsync(studySet); }
  // The server's list, in its order, replacing the cached one.
  QCoro::Task<std::vector<CloudStudySet>> refreshCloudStudySetsAsync();
  // Deletes the cloud copy; the set stays here, local only.
  QCoro::Task<void> deleteCloudStudySetAsync(QString studySetId);
  QCoro::Task<void> pauseStudySetAsync(QString studySetId);
  QCoro::Task<void> resumeStudySetAsync(QString studySetId);
  // Leaves the cloud copy to the other devices.
  QCoro::Task<void> disableDeviceAsync(QString studySetId);

  // A set whose snapshot stopped half-way: its journal lacks content, so it
  // is not pushed and the next enabling writes it again from the start.
  static const QString initialSnapshotFailedCode;
  static bool _isInitialSnapshotIncomplete(const SyncStudySetSetting& setting);
  // Enabled, unpaused and syncing from now on, bound to the cloud copy of
  // the same id.
  static SyncStudySetSetting _enabledSyncSetting(const QString& studySetId);
  static void _ensureSignedIn();
  void _ensureCurrentGeneration(const QString& studySetId, qint64 generation) const;
  // Never raises: the push's own failure is its business.
  QCoro::Task<void> _waitExistingFlushAsync(QString studySetId);
  void _beginInitialSnapshotEnqueue(const QString& studySetId) { _initialSnapshotStudySetIds.insert(studySetId); }
  void _endInitialSnapshotEnqueue(const QString& studySetId) { _initialSnapshotStudySetIds.remove(studySetId); }
  bool _isInitialSnapshotEnqueueing(const QString& studySetId) const {
    return _initialSnapshotStudySetIds.contains(studySetId);
  }
  // Bytes of the files below the folder, deletion backups (".undo") left out.
  static QCoro::Task<qint64> _directorySizeAsync(QString directory);
  QCoro::Task<void> _enqueueInitialStudySetSnapshotAsync(QString studySetId);
  using ObjectIdRule = QString (*)(const QString& studySetId, const tk::Json& row);
  QCoro::Task<qint64> _enqueueInitialRowsOrderedAsync(QString objectType, ObjectIdRule objectIdOf, tk::SqlRows rows,
                                                      QString studySetId);
  QCoro::Task<qint64> _enqueueInitialRowsBatchAsync(QString objectType, ObjectIdRule objectIdOf, tk::SqlRows rows,
                                                    QString studySetId);
  QCoro::Task<void> _enqueueInitialRowAsync(QString objectId, QString objectType, tk::Json row, QString studySetId);
  static tk::Json _studySetSyncPayload(const StudySet& studySet);
  static void _logSyncEnable(qint64 elapsedMs, const QString& stage, const QString& status, const QString& studySetId,
                             const QString& extra = {});
  // --- end of enabling and the cloud copy's lifecycle ---------------------

  // The parts below are open to their tests.
  QCoro::Task<QString> _sanitizePayloadForSync(QString studySetId, QString objectType, QString payloadJson);
  QCoro::Task<std::vector<SyncPendingChange>> _prepareBlobsForPendingChangesAsync(std::vector<SyncPendingChange> changes);
  static int _countUniqueStagedUploads(const std::vector<SyncPendingChange>& changes);
  std::chrono::milliseconds _nextFlushBackoffDelay(const QString& studySetId);
  static std::chrono::milliseconds _clampFlushRetryDelay(std::chrono::milliseconds retryAfter);

  // Status notices: the one save of a whole setting, which writes and
  // announces only a changed one.
  QCoro::Task<void> _saveSettingAndNotifyAsync(SyncStudySetSetting setting);
  // Queued: delivered after the current step of the event loop.
  void _notifyStudySetStatusChanged(const QString& studySetId);
  static bool _isSameSyncSetting(const SyncStudySetSetting& a, const SyncStudySetSetting& b);
  // Equal to the millisecond; the zone does not matter.
  static bool _sameDateTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);
  void _markPendingChangesInFlight(const QString& studySetId, const QSet<QString>& ids);
  void _unmarkPendingChangesInFlight(const QString& studySetId, const QSet<QString>& ids);
  bool _isPendingChangeInFlight(const QString& studySetId, const QString& changeId) const;

  // The fraction clamped to [0, 1], then the stage text.
  using ProgressCallback = std::function<void(double fraction, const QString& stage)>;
  static void _reportProgress(const ProgressCallback& onProgress, const QString& stage, double fraction);

  // Diagnostic lines.
  static QString _objectTypeDistribution(const std::vector<SyncPendingChange>& changes);
  // "Type:count" joined with "|" in type order; "-" for none.
  static QString _formatDistribution(const std::map<QString, qint64>& counts);
  static QString _shortSha(const QString& sha256);
  static QString _payloadSummaryForLog(const QString& objectType, const QString& payloadJson);
  // One line of at most 500 characters: runs of white space become one space.
  static QString _compactPayloadForLog(const QString& text);
  // A summary line, then the first five changes (or a "count=0" line).
  static void _logPendingChangesDiag(const std::vector<SyncPendingChange>& changes, const QString& tag,
                                     const QString& extra = {});
  static void _logSyncBlobUpload(qint64 elapsedMs, const QString& detail, const QString& stage, const QString& status,
                                 const QString& studySetId);
  // Mebibytes per second with two decimals; "-" for no elapsed time.
  static QString _formatSpeedMbPerSecond(qint64 bytes, qint64 elapsedMs);

  // --- Pull and bootstrap ---------------------------------------------------
  // Brings the set up to date with its cloud copy page by page, rebuilds
  // it from a snapshot when the server asks, then pushes its own changes.
  // Server, network and apply failures are recorded on the set's setting,
  // not raised; a sync reset of the set meanwhile abandons the pull. One
  // pull per set at a time: later callers share the running one.
  QCoro::Task<SyncPullOutcome> pullBeforeOpenAsync(QString studySetId);
  static bool _isMissingRemoteBlobError(std::exception_ptr error);
  // Raised inside a pull when a reset of the set's sync began after it.
  struct PullAbandonedError {};
  // --- End of pull and bootstrap -----------------------------------------------

  // --- Download of a cloud copy --------------------------------------------
  // Turns a cloud copy into a local set whose sync is on: binds this device,
  // applies the whole cloud state as a snapshot with its files and marks it
  // synced. A failed download takes back what it made and raises its error;
  // a syncing set with local changes not yet pushed is pushed first, and
  // refused when they cannot all go.
  QCoro::Task<StudySet> downloadCloudStudySetAsync(CloudStudySet cloud, ProgressCallback onProgress = {});
  // At start-up, before the study list shows: each download the last run
  // did not finish is taken back as a failed one is, unless it had saved
  // its synced state, and its half-downloaded files go. Never raises.
  QCoro::Task<void> settleUnfinishedCloudDownloadsAsync();
  QCoro::Task<void> _settleUnfinishedCloudDownloadAsync(QString studySetId, tk::Json made);
  // Raises code 1904 for a copy this client's protocol or payloads cannot read.
  static void _ensureCloudStudySetProtocolSupported(const CloudStudySet& cloud);
  static bool _isObjectSchemaMapSupported(const std::vector<std::pair<QString, qint64>>& required);
  // Never raises. The folder is deleted only when this download made it.
  QCoro::Task<void> _cleanupFailedCloudDownloadAsync(std::optional<StudySet> previous, bool createdByThisDownload,
                                                     std::optional<QString> createdDirectory, QString studySetId);
  // Every content row of the set, outline and bookmarks included, in one
  // transaction and unjournaled.
  static QCoro::Task<void> _deleteDownloadedStudySetDataAsync(QString studySetId);
  static void _logSyncDownload(const QString& deviceId, qint64 elapsedMs, const QString& stage, const QString& status,
                               const QString& studySetId, const QString& extra = {},
                               std::exception_ptr error = nullptr);
  // --- End of download of a cloud copy -------------------------------------

 Q_SIGNALS:
  void studySetStatusChanged(const QString& studySetId);

 private:
  struct LocalBlobRef {
    QString usage;
    QString localPath;
    QString mimeType;
  };
  struct StagedCopy {
    SyncStagedRef ref;
    bool reused = false;
    qint64 sizeBytes = 0;
  };
  struct FlushOutcome {
    bool allSynced = false;
    bool continueDrain = false;
    std::optional<std::chrono::milliseconds> pushElapsed;
    std::exception_ptr error;
  };
  struct StagedFiles {
    std::vector<QMap<QString, QString>> blobRefs;
    std::vector<SyncStagedRef> stagedRefs;
  };
  struct StatusWrite {
    QString studySetId;
    qint64 generation = 0;
    SyncStatusChange change;
  };

  StudySetSyncService() = default;

  // Journal entries and staging.
  struct JournalSet;
  QCoro::Task<std::vector<JournalSet>> _syncingSetsOfRunAsync(std::vector<SyncObjectChange> changes);
  static QCoro::Task<void> _cleanPayloadsAsync(std::vector<JournalSet>& sets);
  QCoro::Task<void> _planJournalRunAsync(JournalSet& set);
  QCoro::Task<void> _recordJournalFailureAsync(JournalSet& set, const SyncObjectChange& change,
                                               std::exception_ptr error);
  // Strictly increasing over the run of the process, so that the push
  // sends a run's rows in their order.
  qint64 _nextJournalStamp();
  // Counts the run's objects as being journaled until the result is gone.
  std::shared_ptr<void> _holdWhileJournaled(const std::vector<SyncObjectChange>& changes);
  QCoro::Task<bool> _isLocalSyncObjectPresentAsync(QString studySetId, QString objectType, QString objectId);
  // Those of the ids whose rows exist.
  QCoro::Task<QSet<QString>> _presentSyncObjectIdsAsync(QString studySetId, QString objectType, QStringList objectIds);
  // The payload cleaned for travel, without the set's folder; raises a
  // state error for a path that leaves the folder. Plain: runs on workers.
  static tk::Json _sanitizePayload(const QString& objectType, tk::Json payload,
                                   const std::optional<QString>& storedDirectory);
  // Whether the payload can name files to stage at all.
  static bool _mayReferToFiles(const QString& objectType, const tk::Json& payload);
  static qint64 _resolvePendingBaseRevision(const std::optional<SyncPendingChange>& existing, bool inFlight,
                                            qint64 storedRevision);
  QCoro::Task<std::optional<StagedFiles>> _tryReuseBlobRefsForLightweightUpdateAsync(
      std::optional<SyncPendingChange> existing, QString objectType, QString operation, tk::Json payload,
      QString studySetId);
  static bool _sameStagedRefs(const std::vector<SyncStagedRef>& a, const std::vector<SyncStagedRef>& b);
  QCoro::Task<std::vector<SyncStagedRef>> _stageLocalFileRefsAsync(QString objectId, QString objectType,
                                                                  QString operation, tk::Json payload,
                                                                  QString studySetId);
  QCoro::Task<StagedCopy> _stageOneFileAsync(LocalBlobRef ref, QString studySetId);
  QCoro::Task<std::vector<LocalBlobRef>> _resolveLocalFileRefsAsync(QString studySetId, QString objectType,
                                                                  tk::Json payload);
  QCoro::Task<std::optional<QString>> _resolveStudySetDirAsync(QString studySetId, tk::Json payload);
  static QString _guessMimeType(const QString& path);

  // Settings and status.
  QCoro::Task<bool> _writeStatusAsync(StatusWrite write);
  // The code given replaces the formatted one.
  QCoro::Task<void> _saveSyncFailedStateAsync(QString studySetId, std::exception_ptr error, QString code = {});

  // Blobs.
  QCoro::Task<std::vector<SyncPendingChange>> _reuseCachedStudyDocumentBlobRefsAsync(
      std::vector<SyncPendingChange> changes);
  QCoro::Task<QMap<QString, QString>> _uploadStagedRefAsync(SyncPendingChange change, SyncStagedRef ref);
  static QString _stagedRefDedupKey(const SyncStagedRef& ref);
  QCoro::Task<std::vector<SyncPendingChange>> _restoreMissingStagedCopiesAsync(std::vector<SyncPendingChange> changes,
                                                                             QStringList& quarantined);

  // Push and scheduling.
  QCoro::Task<bool> _flushPendingChangesInternalAsync(QString studySetId, bool drainQueue);
  QCoro::Task<FlushOutcome> _flushPendingChangesOnceAsync(QString studySetId, bool armAutoFlush,
                                                          bool drainRetryAllowed);
  QCoro::Task<FlushOutcome> _pushBatchAsync(QString studySetId, bool armAutoFlush, qint64 generation,
                                            std::vector<SyncPendingChange> batch, QElapsedTimer& attempt);
  QCoro::Task<FlushOutcome> _failAttemptAsync(QString studySetId, bool drainRetryAllowed, qint64 generation,
                                              std::exception_ptr error, const QElapsedTimer& attempt);
  // The refused changes are based on the server's revision of their
  // object, to go with the next push: the later edit wins on every device.
  // False when a conflict names no newer revision: those stay failed until
  // a pull brings the server's change.
  QCoro::Task<bool> _settlePushConflictsAsync(QString studySetId, std::vector<SyncPendingChange> pushed,
                                              std::vector<SyncConflict> conflicts);
  QCoro::Task<void> _markPushConflictsAsync(QString studySetId, std::vector<SyncConflict> conflicts);
  static void _logSyncConflictDiag(const QString& studySetId, const SyncConflict& conflict);
  std::optional<std::chrono::milliseconds> _nextDrainPushDelay(const FlushOutcome& outcome) const;
  void _scheduleAutoFlush(const QString& studySetId);
  void _scheduleAutoFlushWithDelay(const QString& studySetId, std::chrono::milliseconds delay);
  void _cancelAutoFlush(const QString& studySetId);
  void _scheduleRetryAfterFlushFailure(const QString& studySetId, std::exception_ptr error);
  void _resetFlushBackoff(const QString& studySetId) { _flushBackoffSteps.remove(studySetId); }
  QCoro::Task<bool> _isStudySetVisibleForCurrentAccountAsync(QString studySetId);

  // --- Pull and bootstrap ---------------------------------------------------
  QCoro::Task<SyncPullOutcome> _pullBeforeOpenInternalAsync(QString studySetId);
  QCoro::Task<SyncPullOutcome> _pullPagesAsync(QString deviceId, SyncStudySetSetting setting, qint64 generation);
  QCoro::Task<SyncPullOutcome> _bootstrapStudySetAsync(QString deviceId, SyncStudySetSetting setting,
                                                       QString studySetId, qint64 generation);
  QCoro::Task<void> _markCloudDeletedAsync(SyncStudySetSetting setting, qint64 generation);
  QCoro::Task<void> _setSyncedIfNoPendingAsync(QString studySetId, qint64 generation);
  void _requireGeneration(const QString& studySetId, qint64 generation) const;
  SyncRemoteApplyService& _remoteApply();
  // The objects whose local change is on its way to the journal: reported
  // and queued, or in a journal run under way.
  std::vector<SyncObjectKey> _locallyHeldObjectsOf(const QString& studySetId) const;
  QHash<QString, tk::SharedTask<SyncPullOutcome>> _pullFutures;
  // Held by a pull and by a download of the set, which both write its rows
  // and its pull position: a pull asked for during a download starts from
  // the position the download stored, and a download waits for the pull it
  // made give up.
  std::map<QString, tk::AsyncMutex> _cloudWriteGate;
  std::shared_ptr<SyncRemoteApplyService> _remoteApplyService;
  // --- End of pull and bootstrap -----------------------------------------------

  SyncLocalStore _store;
  QHash<QString, QTimer*> _autoFlushTimers;
  QHash<QString, tk::SharedTask<bool>> _flushFutures;
  QHash<QString, QSet<QString>> _inFlightChangeIds;
  // Journal rows this run of the application wrote from rows already in
  // their current form; any other row climbs the migration when pushed.
  QSet<QString> _journaledInCurrentForm;
  // Set id to the objects of the journal runs under way, with their count.
  QHash<QString, QHash<SyncObjectKey, int>> _journalingObjects;
  qint64 _lastJournalStamp = 0;
  QHash<QString, int> _flushBackoffSteps;
  QHash<QString, qint64> _generations;
  QSet<QString> _initialSnapshotStudySetIds;
};
