#pragma once

#include "api/models/pulled_sync_change.h"
#include "services/sync/sync_apply_context.h"
#include "services/sync/sync_blob_download_service.h"
#include "services/sync/sync_local_store.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

struct SyncObjectTable;

// How a list of pulled changes is written.
struct SyncRemoteApplyOptions {
  using ProgressCallback = std::function<void(double fraction, const QString& stage)>;

  // A whole snapshot, written in batches per table.
  bool applyAsSnapshot = false;
  // With a snapshot: rows of the set that it lacks and that no pending
  // change names are deleted, so a set rebuilt from the cloud loses what
  // other devices deleted meanwhile.
  bool replaceMissing = false;
  std::optional<SyncApplyContext> context;
  ProgressCallback onProgress;
};

// Writes changes that other devices pushed into the local database: each
// page is migrated to the current content form, its files are downloaded,
// and its rows are written in one transaction in which nothing is
// journaled again. Changes not newer than the revision applied before are
// skipped. Tapes written before they kept their own coordinate space take
// it from their document, in the same page or in the database.
//
// A page belongs to one study set: changes of any other set, in the
// change or in the row's study-set column, are refused. Payload keys are
// matched against the table's columns; the set's folder, owner and trash
// state never come from the wire. An object with a local change still
// waiting to be pushed, in the journal or on its way there, keeps its local
// row: the pulled revision only becomes the base of that change, so the
// local edit wins on the next push.
class SyncRemoteApplyService {
 public:
  using ProgressCallback = SyncRemoteApplyOptions::ProgressCallback;
  using ApplyOptions = SyncRemoteApplyOptions;

  // The objects of a set whose local change is on its way to the journal,
  // as object type and id: they count as pending. None when unset.
  std::function<std::vector<std::pair<QString, QString>>(const QString& studySetId)> locallyHeldObjects;

  struct _RemoteApplyResult {
    QSet<QString> changedStudySetIds;
    int appliedCount = 0;
    int skippedCount = 0;
    int rebasedCount = 0;
    int rejectedCount = 0;
    int deletedMissingCount = 0;
    QString applyMode;
    std::optional<QString> tableGroups;
    std::optional<int> stateRows;

    QString logExtra() const;
  };

  // Raises the first error; nothing of the page is written then. The
  // result says which sets changed.
  QCoro::Task<_RemoteApplyResult> applyChangesAsync(QString studySetId, std::vector<PulledSyncChange> changes,
                                                    ApplyOptions options = {});

  struct MigratedPage {
    // The page in its order, without the quarantined changes.
    std::vector<PulledSyncChange> changes;
    std::vector<PulledSyncChange> quarantined;
  };

  // A payload newer than this client understands raises FormatError and
  // fails the page, which is pulled again after an upgrade. A malformed one
  // (text that is not JSON where the page needs it, a document type that is
  // not a number, a row the ladder cannot read) would fail every later
  // pull at the same page, so it is left out instead: its revision is
  // recorded and the set's setting is flagged.
  QCoro::Task<MigratedPage> _migratePageToCurrentAsync(std::vector<PulledSyncChange> changes);

  QCoro::Task<PulledSyncChange> _migratePulledChangeToCurrentAsync(PulledSyncChange change,
                                                                   QHash<QString, int> incomingSpaces);
  // The space of a document upsert (2 for an infinite canvas, else 0) and
  // its name; raises FormatError for a payload that cannot be read.
  static std::optional<int> _documentCoordinateSpace(const PulledSyncChange& change, QString& filePathName);
  QCoro::Task<std::optional<int>> _resolveTapeCoordinateSpaceAsync(PulledSyncChange change);
  static QString _payloadFilePathName(const QString& payloadJson);
  static QString _syncDocumentKey(const QString& studySetId, const QString& filePathName);
  static bool _isLocallyIgnoredSnapshotObjectType(const QString& objectType);
  static bool _isSnapshotSupportedObjectType(const QString& objectType);
  static QString _syncObjectRevisionKey(const QString& studySetId, const QString& objectType,
                                        const QString& objectId);
  // "[SyncApply] studySetId=…, stage=…, elapsedMs=…, status=…" with the
  // extra and the error, whose stack follows on a line of its own.
  static void _logSyncApply(const QString& stage, const QString& status, qint64 elapsedMs, const QString& studySetId,
                            const QString& extra = {}, std::exception_ptr error = nullptr);

 private:
  // What the transaction of one page reads once and shares.
  struct Transaction {
    tk::SqlExecutor& txn;
    QString studySetId;
    std::optional<SyncApplyContext> context;
    // The set's own folder, for a set row that arrives before it exists.
    QString studySetDir;
    // Revision key to the revision stored before the page.
    QHash<QString, qint64> appliedRevisions;
    // Revision keys of objects with a pending local change.
    QSet<QString> pendingObjects;
    // Table to its columns, lower-cased name to the stored spelling.
    QHash<QString, QHash<QString, QString>> columns;
    // Writes of the ordered apply not yet sent: they go to the worker
    // together, before the next read and at the end of the page.
    std::vector<tk::SqlStatement> queuedWrites;
  };
  enum class Applied { no, yes, rebased, refused };
  struct Prepared {
    Applied applied = Applied::no;
    const SyncObjectTable* table = nullptr;
    tk::Json row;
  };

  static QCoro::Task<void> _queueWriteAsync(Transaction& tx, tk::SqlStatement statement);
  static QCoro::Task<void> _flushQueuedWritesAsync(Transaction& tx);
  QCoro::Task<std::vector<PulledSyncChange>> _materializeChangesAsync(QString studySetId,
                                                                      std::vector<PulledSyncChange> changes,
                                                                      const ApplyOptions& options);
  QCoro::Task<_RemoteApplyResult> _applyInTransactionAsync(Transaction& tx, std::vector<PulledSyncChange> changes,
                                                           const ApplyOptions& options);
  static QCoro::Task<void> _recordResourceCandidatesAsync(tk::SqlExecutor& txn,
                                                          const std::vector<PulledSyncChange>& changes);
  static QCoro::Task<QHash<QString, qint64>> _loadAppliedObjectRevisionsAsync(
      tk::SqlExecutor& txn, const std::vector<PulledSyncChange>& changes);
  QCoro::Task<QSet<QString>> _loadPendingObjectsAsync(tk::SqlExecutor& txn, QString studySetId);
  static void _logRefused(const PulledSyncChange& change, const QString& studySetId);
  static bool _hasAppliedObjectRevision(const Transaction& tx, const PulledSyncChange& change);

  QCoro::Task<_RemoteApplyResult> _applyOrderedChangesAsync(Transaction& tx, std::vector<PulledSyncChange> changes,
                                                            QString applyMode);
  QCoro::Task<Applied> _applyChangeAsync(Transaction& tx, const PulledSyncChange& change);
  QCoro::Task<void> _deleteObjectAsync(Transaction& tx, const PulledSyncChange& change);
  // The row an upsert writes, or why it writes none.
  Prepared _prepareUpsert(const Transaction& tx, const PulledSyncChange& change,
                          const std::optional<tk::Json>& localStudySet, const std::optional<tk::Json>& localPosition);
  QCoro::Task<tk::SqlStatement> _insertStatementAsync(Transaction& tx, const QString& table, tk::Json row);
  static tk::SqlStatement _revisionStatement(const PulledSyncChange& change);
  static tk::SqlStatement _rebaseStatement(const PulledSyncChange& change);

  QCoro::Task<_RemoteApplyResult> _applySnapshotChangesAsync(Transaction& tx, std::vector<PulledSyncChange> changes,
                                                             bool replaceMissing);
  static QCoro::Task<QHash<QString, tk::Json>> _loadExistingStudySetRowsAsync(
      tk::SqlExecutor& txn, std::span<const PulledSyncChange> changes);
  static QCoro::Task<QHash<QString, tk::Json>> _loadExistingStudyDocumentPositionsAsync(
      tk::SqlExecutor& txn, std::span<const PulledSyncChange> changes);
  static QString _studyDocumentKey(const QString& studySetId, const QString& filePathName);
  // A snapshot's writes in the order they run: the rows grouped by type in
  // the order the types first come, then the revisions and rebases.
  struct _SnapshotWrites {
    std::vector<std::pair<QString, std::vector<tk::SqlStatement>>> groups;
    std::vector<tk::SqlStatement> states;
    // Positions of the refused changes.
    std::vector<size_t> refused;
    int appliedCount = 0;
    int rebasedCount = 0;
    int revisionCount = 0;
  };
  // Reads only the transaction's loaded state, so it runs off the loop;
  // the tables' columns must be loaded.
  _SnapshotWrites _buildSnapshotWrites(const Transaction& tx, std::span<const PulledSyncChange> changes,
                                       const QHash<QString, tk::Json>& studySets,
                                       const QHash<QString, tk::Json>& positions);
  static QCoro::Task<void> _loadColumnsAsync(Transaction& tx, QStringList tables);
  // Writes the row's members that name a column, each column once; the
  // values are moved out of the row.
  static tk::SqlStatement _insertStatement(const QHash<QString, QString>& columns, const QString& table,
                                           tk::Json row);
  // Deletes the set's rows that the snapshot lacks and no pending change
  // names, with their revisions; the number deleted.
  static QCoro::Task<int> _deleteRowsMissingFromSnapshotAsync(Transaction& tx,
                                                              const std::vector<PulledSyncChange>& changes);

  SyncLocalStore _store;
  SyncBlobDownloadService _downloads;
};
