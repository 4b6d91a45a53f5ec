/*
 * Writes a page of pulled changes for one study set and reports what became of them.
 * applyChangesAsync migrates the page, downloads its files, and then opens the transaction, so no
 * download runs while rows are being written. Inside it, _applyInTransactionAsync first notes the
 * files the old rows use, then loads the stored revisions and the pending objects into the shared
 * Transaction, and takes the snapshot or the ordered path. The ordered path skips, refuses,
 * rebases, deletes or upserts each change. Its writes wait in a queue that must be flushed before
 * a read that could depend on them and once more at the end.
 */
#include "services/sync/sync_remote_apply_service.h"

#include "database/database_schema.h"
#include "database/db_helper.h"
#include "services/downloaded_page_resource_cleanup_service.h"
#include "database/repos/sync_change_recorder.h"
#include "services/sync/sync_object_tables.h"
#include "api/models/sync_log_tail.h"
#include "api/models/sync_protocol.h"
#include "services/sync/sync_history_staleness.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/loop_slice.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>

namespace {

// Each object binds three values, so a full chunk binds 900, which stays under 999, long SQLite's
// default limit for bound parameters.
constexpr int kRevisionChunk = 300;
// Enough writes per worker call that a page of strokes costs a few calls,
// few enough that a large snapshot's rows are not all held at once.
constexpr std::size_t kQueuedWrites = 512;

// Gives the UTF-8 text that SQL arguments and JSON keys take.
std::string applyText(const QString& value) { return value.toStdString(); }

// The payload's value under the column, matched without regard to case.
const tk::Json* memberNamed(const tk::Json& payload, const QString& column) {
  // The result points into the payload, so it is valid only while the payload lives and is not
  // changed. If two spellings of a name are present, the first one met wins.
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    if (QString::fromStdString(it.key()).compare(column, Qt::CaseInsensitive) == 0) return &it.value();
  }
  return nullptr;
}

void eraseNamed(tk::Json& payload, const QString& column) {
  for (auto it = payload.begin(); it != payload.end();) {
    // Erasing yields the next position, so the loop advances by itself only when nothing was
    // erased. All spellings go, not just the first.
    if (QString::fromStdString(it.key()).compare(column, Qt::CaseInsensitive) == 0) it = payload.erase(it);
    else ++it;
  }
}

void setNamed(tk::Json& payload, const QString& column, tk::Json value) {
  // Other spellings are removed first. If the wire sent "Dir" and the code set "dir", both would
  // otherwise stand in the row and compete for one column.
  eraseNamed(payload, column);
  payload[applyText(column)] = std::move(value);
}

// The study set a row names: its own id for a set, else its study-set
// column; none when the payload does not say.
std::optional<QString> studySetOfRow(const SyncObjectTable& table, const tk::Json& payload) {
  const QString column = table.table == QLatin1String("StudySets") ? table.idColumn : table.studySetColumn;
  // A table without a study-set column cannot name an owner. The caller treats that, like a
  // missing or null value, as no objection.
  if (column.isEmpty()) return std::nullopt;
  const tk::Json* value = memberNamed(payload, column);
  if (!value || value->is_null()) return std::nullopt;
  return tk::json::textForm(*value);
}

}  // namespace

// The first id is the page's set and the last one the change's own. They are equal when the
// refusal came from the row's study-set column or the object id rather than from the change.
void SyncRemoteApplyService::_logRefused(const PulledSyncChange& change, const QString& studySetId) {
  qDebug().noquote() << QStringLiteral("[SyncApply] studySetId=%1, stage=refuse_change, elapsedMs=0, status=skipped, "
                                       "objectType=%2, objectId=%3, changeStudySetId=%4")
                            .arg(studySetId, change.objectType, change.objectId, change.studySetId);
}

namespace {

// Names a column that holds a path to a file on disk. Its rows are read before the page replaces
// or deletes them, so that the cleanup service learns of the files involved.
struct ResourceColumn {
  const char* objectType;
  const char* table;
  const char* column;
  // The column holds a path only in rows whose type is 1; in other rows its value is not a path
  // and is left alone.
  bool pictureOnly;
  // Chooses which of the cleanup service's two record calls gets the paths.
  bool page;
};

const ResourceColumn kResourceColumns[] = {
    {"ExPage", "ExPages", "picturePath", false, true},
    {"DocCardContent", "DocCardContents", "extractPicture", false, false},
    {"TextOrPictureInfo", "TextOrPictureInfos", "data", true, false},
    {"ReviewObject", "ReviewObjects", "data", true, false},
};

bool isPictureRow(const tk::Json& map) {
  // Serves database rows and wire payloads alike, since the name is matched without regard to
  // case. A missing or non-numeric type means the row is not a picture.
  const tk::Json* type = memberNamed(map, QStringLiteral("type"));
  return type && type->is_number() && type->get<double>() == 1;
}

}  // namespace

bool SyncRemoteApplyService::_isLocallyIgnoredSnapshotObjectType(const QString& objectType) {
  // An upsert of these types writes no row and does not mark the set as changed, yet it counts as
  // applied and its revision is stored, so it is skipped when pulled again.
  return objectType == QLatin1String("StudyVisualInfo") || objectType == QLatin1String("StudyDocumentVisualInfo");
}

QString SyncRemoteApplyService::_RemoteApplyResult::logExtra() const {
  QString extra = QStringLiteral("applyMode=") + applyMode;
  // The ordered path fills neither optional, so its text is just "applyMode=ordered".
  if (tableGroups) extra += QStringLiteral(", tableGroups=") + *tableGroups;
  if (stateRows) extra += QStringLiteral(", stateRows=%1").arg(*stateRows);
  return extra;
}

QString SyncRemoteApplyService::_syncObjectRevisionKey(const QString& studySetId, const QString& objectType,
                                                       const QString& objectId) {
  // Applied revisions and pending objects are both keyed this way, so one key serves both lookups.
  // The line breaks keep neighbouring parts from running together.
  return studySetId + QLatin1Char('\n') + objectType + QLatin1Char('\n') + objectId;
}

void SyncRemoteApplyService::_logSyncApply(const QString& stage, const QString& status, qint64 elapsedMs,
                                           const QString& studySetId, const QString& extra, std::exception_ptr error) {
  const QString head = QStringLiteral("[SyncApply] studySetId=%1, stage=%2, elapsedMs=%3, status=%4")
                         .arg(studySetId, stage)
                         .arg(elapsedMs)
                         .arg(status);
  const QString line = withSyncLogTail(head, extra, error);
  qDebug().noquote() << line;
  if (error) qDebug().noquote() << QStringLiteral("[SyncApply] stackTrace") << StackTrace::current();
}

QCoro::Task<SyncRemoteApplyService::_RemoteApplyResult> SyncRemoteApplyService::applyChangesAsync(
    QString studySetId, std::vector<PulledSyncChange> changes, ApplyOptions options) {
  QElapsedTimer whole;
  whole.start();
  const QString count = QStringLiteral("objectsCount=%1").arg(changes.size());
  _logSyncApply(QStringLiteral("start"), QStringLiteral("start"), 0, studySetId, count);
  // Returns before the cleanup bracket and the folder check, so an empty page opens no database.
  if (changes.empty()) {
    _logSyncApply(QStringLiteral("complete"), QStringLiteral("success"), 0, studySetId, count);
    co_return _RemoteApplyResult{.applyMode = QStringLiteral("ordered")};
  }
  DownloadedPageResourceCleanupService::beginApply(studySetId);
  // Runs however the coroutine ends, also when an error is raised again below, so each beginApply
  // gets its endApply.
  const auto release = qScopeGuard([studySetId] { DownloadedPageResourceCleanupService::endApply(studySetId); });
  // Capturing by reference works because this frame waits for the whole expression, which also
  // keeps the closure alive. A task stored here and awaited in a later statement would outlive its
  // closure.
  auto outcome = co_await tk::awaitOutcome([&]() -> QCoro::Task<_RemoteApplyResult> {
    // Only the set's own folder is ever a target: a set id that is not a
    // UUID raises here, before any path is built from it.
    const QString studySetDir = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
    auto database = co_await DBHelper::instance().database();
    // Everything in this callback runs with the change journal off; otherwise the pulled rows
    // would be journaled as local edits and pushed back.
    co_return co_await SyncChangeRecorder::runWithoutRecordingAsync<_RemoteApplyResult>(
        *database, [&](tk::SqlExecutor& executor) -> QCoro::Task<_RemoteApplyResult> {
          MigratedPage migrated = co_await _migratePageToCurrentAsync(std::move(changes));
          int blobObjects = 0, blobRefs = 0;
          // Counted after the migration, so quarantined changes are left out. One change with
          // three files and one with none give 1 object and 3 refs.
          for (const auto& change : migrated.changes) {
            blobObjects += change.blobRefs.empty() ? 0 : 1;
            blobRefs += int(change.blobRefs.size());
          }
          std::vector<PulledSyncChange> materialized =
              co_await _materializeChangesAsync(studySetId, std::move(migrated.changes), options);
          _logSyncApply(QStringLiteral("materialize_objects"), QStringLiteral("success"), whole.elapsed(), studySetId,
                        QStringLiteral("objectsCount=%1, blobObjectCount=%2, blobRefsCount=%3")
                            .arg(materialized.size())
                            .arg(blobObjects)
                            .arg(blobRefs));
          // The downloads report through the same callback, so this marks the passage from
          // fetching files to writing rows.
          if (options.onProgress) options.onProgress(0.98, QStringLiteral("正在写入本地数据库"));
          QElapsedTimer step;
          step.start();
          const QString written = QStringLiteral("objectsCount=%1").arg(materialized.size());
          _logSyncApply(QStringLiteral("sqlite_transaction"), QStringLiteral("start"), 0, studySetId, written);
          _RemoteApplyResult result;
          co_await executor.atomically([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
            // Built inside the callback because it holds a reference to the transaction's
            // executor, which must not be used after the callback ends.
            Transaction tx{.txn = txn, .studySetId = studySetId, .context = options.context, .studySetDir = studySetDir};
            // The result is assigned to a variable outside the callback so that it outlives the
            // transaction. The page is moved in, so the callback can serve a single run only.
            result = co_await _applyInTransactionAsync(tx, std::move(materialized), options);
          });
          // Done after atomically has returned, so a page that raised marks no set as changed.
          for (const QString& changed : result.changedStudySetIds) {
            SyncHistoryStaleness::studySets().insert(changed);
          }
          _logSyncApply(QStringLiteral("sqlite_transaction"), QStringLiteral("success"), step.elapsed(), studySetId,
                        written + QStringLiteral(", appliedCount=%1, skippedCount=%2, ")
                                      .arg(result.appliedCount)
                                      .arg(result.skippedCount) +
                            result.logExtra());
          co_return result;
        });
  }());
  if (!outcome) {
    _logSyncApply(QStringLiteral("failed"), QStringLiteral("failure"), whole.elapsed(), studySetId, {}, outcome.error());
    // The caller gets the original exception; the outcome was caught only to log the failure with
    // the elapsed time.
    std::rethrow_exception(outcome.error());
  }
  _logSyncApply(QStringLiteral("complete"), QStringLiteral("success"), whole.elapsed(), studySetId, count);
  co_return std::move(outcome).take();
}

QCoro::Task<std::vector<PulledSyncChange>> SyncRemoteApplyService::_materializeChangesAsync(
    QString studySetId, std::vector<PulledSyncChange> changes, const ApplyOptions& options) {
  // Every change of a page names the one set, so one folder takes them all,
  // with one address request and a few downloads at a time.
  QString folder = options.context ? options.context->dir : QString();
  // The context's folder comes first, as a set that is just being downloaded may have no row yet
  // to read it from.
  if (folder.isEmpty()) {
    auto database = co_await DBHelper::instance().database();
    const auto rows =
        co_await database->query(QStringLiteral("SELECT dir FROM StudySets WHERE id = ? LIMIT 1"), {applyText(studySetId)});
    folder = rows.empty() ? QString() : sync_wire_reading::textAt(rows.front(), "dir");
  }
  // Without a folder there is no target for files, so the changes go on as they came and nothing
  // is downloaded.
  if (folder.isEmpty()) co_return changes;
  co_return co_await _downloads.materializeBatchAsync(std::move(changes), options.onProgress, folder);
}

QCoro::Task<SyncRemoteApplyService::_RemoteApplyResult> SyncRemoteApplyService::_applyInTransactionAsync(
    Transaction& tx, std::vector<PulledSyncChange> changes, const ApplyOptions& options) {
  // Must run before any write: it reads the paths in the old rows, which the apply then overwrites
  // or deletes.
  co_await _recordResourceCandidatesAsync(tx.txn, changes);
  // Loaded once, before the writes. If revision 5 is stored and the page holds 6 and then 7 of one
  // object, both are compared with 5 and both are applied in turn.
  tx.appliedRevisions = co_await _loadAppliedObjectRevisionsAsync(tx.txn, changes);
  // Read in the same transaction as the writes and needed by both paths, which keep the local row
  // of any object named here.
  tx.pendingObjects = co_await _loadPendingObjectsAsync(tx.txn, tx.studySetId);
  if (options.applyAsSnapshot) co_return co_await _applySnapshotChangesAsync(tx, std::move(changes), options.replaceMissing);
  co_return co_await _applyOrderedChangesAsync(tx, std::move(changes), QStringLiteral("ordered"));
}

QCoro::Task<void> SyncRemoteApplyService::_recordResourceCandidatesAsync(tk::SqlExecutor& txn,
                                                                         const std::vector<PulledSyncChange>& changes) {
  tk::LoopSlice slice;
  for (const auto& change : changes) {
    co_await slice.turn();
    for (const auto& resource : kResourceColumns) {
      if (change.objectType != QLatin1String(resource.objectType)) continue;
      QStringList paths;
      // The column is renamed to path, so the loop below reads all tables alike. Where the type
      // does not matter a constant 1 stands in for it. The set condition comes before the id, and
      // the arguments follow that order.
      const auto rows = co_await txn.query(QStringLiteral("SELECT %1 AS path, %2 FROM %3 WHERE %4 AND \"id\" = ?")
                                               .arg(DatabaseSchema::quoted(resource.column),
                                                    resource.pictureOnly ? QStringLiteral("\"type\"") : QStringLiteral("1 AS type"),
                                                    DatabaseSchema::quoted(resource.table),
                                                    SyncObjectTable::of(change.objectType)->studySetCondition()),
                                           {applyText(change.studySetId), applyText(change.objectId)});
      for (const auto& row : rows) {
        // This is the path the row holds now, which the change may be about to drop.
        if (row["path"].is_string() && (!resource.pictureOnly || isPictureRow(row))) paths << tk::json::textForm(row["path"]);
      }
      const tk::Json payload = change.payload();
      const tk::Json* value = memberNamed(payload, QLatin1String(resource.column));
      // The incoming path is recorded as well. For picture-only columns the type is taken from the
      // payload itself, so a payload without one adds nothing.
      if (value && value->is_string() && (!resource.pictureOnly || isPictureRow(payload))) paths << tk::json::textForm(*value);
      if (paths.isEmpty()) continue;
      if (resource.page) DownloadedPageResourceCleanupService::recordPageResources(change.studySetId, paths);
      else DownloadedPageResourceCleanupService::recordImageResources(change.studySetId, paths);
    }
  }
}

QCoro::Task<QHash<QString, qint64>> SyncRemoteApplyService::_loadAppliedObjectRevisionsAsync(
    tk::SqlExecutor& txn, const std::vector<PulledSyncChange>& changes) {
  std::vector<const PulledSyncChange*> revised;
  for (const auto& change : changes) {
    // Changes without a positive revision are never skipped by _hasAppliedObjectRevision, so there
    // is no need to look them up. The pointers stay valid because the page is not altered here.
    if (change.revision > 0) revised.push_back(&change);
  }
  QHash<QString, qint64> revisions;
  // 700 revised changes, for example, take three queries of 300, 300 and 100 objects.
  for (size_t start = 0; start < revised.size(); start += kRevisionChunk) {
    const size_t end = std::min(revised.size(), start + kRevisionChunk);
    QStringList alternatives;
    tk::SqlArgs args;
    for (size_t i = start; i < end; ++i) {
      alternatives << QStringLiteral("(studySetId = ? AND objectType = ? AND objectId = ?)");
      // Three values per alternative, in the order of its placeholders; the two lists must grow in
      // step.
      args.insert(args.end(), {applyText(revised[i]->studySetId), applyText(revised[i]->objectType), applyText(revised[i]->objectId)});
    }
    const auto rows = co_await txn.query(
        QStringLiteral("SELECT studySetId, objectType, objectId, revision FROM SyncObjectStates WHERE ") +
            alternatives.join(QStringLiteral(" OR ")),
        std::move(args));
    // An object without a stored row stays absent from the map, which later reads as never
    // applied.
    for (const auto& row : rows) {
      revisions.insert(_syncObjectRevisionKey(sync_wire_reading::textAt(row, "studySetId"),
                                              sync_wire_reading::textAt(row, "objectType"),
                                              sync_wire_reading::textAt(row, "objectId")),
                       sync_wire_reading::integerAt(row, "revision"));
    }
  }
  co_return revisions;
}

QCoro::Task<QSet<QString>> SyncRemoteApplyService::_loadPendingObjectsAsync(tk::SqlExecutor& txn, QString studySetId) {
  const auto rows = co_await txn.query(
      QStringLiteral("SELECT DISTINCT objectType, objectId FROM SyncPendingChanges WHERE studySetId = ?"),
      {applyText(studySetId)});
  QSet<QString> keys;
  for (const auto& row : rows) {
    keys.insert(_syncObjectRevisionKey(studySetId, sync_wire_reading::textAt(row, "objectType"),
                                       sync_wire_reading::textAt(row, "objectId")));
  }
  // An unset function must not be called: an empty std::function raises. The set is then judged by
  // the journal alone.
  if (locallyHeldObjects) {
    for (const auto& [objectType, objectId] : locallyHeldObjects(studySetId)) {
      keys.insert(_syncObjectRevisionKey(studySetId, objectType, objectId));
    }
  }
  co_return keys;
}

bool SyncRemoteApplyService::_hasAppliedObjectRevision(const Transaction& tx, const PulledSyncChange& change) {
  // A change without a revision cannot be compared, so it is applied each time it comes.
  if (change.revision <= 0) return false;
  const auto stored = tx.appliedRevisions.constFind(_syncObjectRevisionKey(change.studySetId, change.objectType, change.objectId));
  // An equal revision counts as applied. With 7 stored, 6 and 7 are skipped and 8 is written.
  return stored != tx.appliedRevisions.constEnd() && *stored >= change.revision;
}

tk::SqlStatement SyncRemoteApplyService::_revisionStatement(const PulledSyncChange& change) {
  // A replaced row is built anew and keeps nothing of the old one, so the hash is set to NULL
  // along with the new revision.
  return {QStringLiteral("INSERT OR REPLACE INTO SyncObjectStates (studySetId, objectType, objectId, revision, objectHash) "
                         "VALUES (?, ?, ?, ?, NULL)"),
          {applyText(change.studySetId), applyText(change.objectType), applyText(change.objectId), change.revision}};
}

tk::SqlStatement SyncRemoteApplyService::_rebaseStatement(const PulledSyncChange& change) {
  // The last condition lets the base only rise: a base of 4 becomes 9 when revision 9 is pulled,
  // while a base of 12 stays. An object with no row in the journal is simply not matched.
  return {QStringLiteral("UPDATE SyncPendingChanges SET baseRevision = ? "
                         "WHERE studySetId = ? AND objectType = ? AND objectId = ? AND baseRevision < ?"),
          {change.revision, applyText(change.studySetId), applyText(change.objectType), applyText(change.objectId), change.revision}};
}

QCoro::Task<SyncRemoteApplyService::_RemoteApplyResult> SyncRemoteApplyService::_applyOrderedChangesAsync(
    Transaction& tx, std::vector<PulledSyncChange> changes, QString applyMode) {
  _RemoteApplyResult result{.applyMode = applyMode};
  for (const auto& change : changes) {
    // Checked before anything else, so an already applied change costs no write and is counted
    // only as skipped.
    if (_hasAppliedObjectRevision(tx, change)) {
      ++result.skippedCount;
      continue;
    }
    const Applied applied = co_await _applyChangeAsync(tx, change);
    if (applied == Applied::refused) ++result.rejectedCount;
    // Neither outcome stores a revision, so the same change is looked at again if it is pulled
    // again.
    if (applied == Applied::no || applied == Applied::refused) continue;
    // A rebased change leaves the local row as it was, so the set's content has not changed and it
    // is not reported.
    if (applied == Applied::rebased) ++result.rebasedCount;
    else if (!_isLocallyIgnoredSnapshotObjectType(change.objectType)) result.changedStudySetIds.insert(change.studySetId);
    // Queued behind the object's own write and within the same transaction, so a revision is never
    // kept without its row. Rebased changes store theirs too.
    if (change.revision > 0) co_await _queueWriteAsync(tx, _revisionStatement(change));
    // Rebased changes are included. One skipped, one refused, one rebased and two written changes
    // give 3 applied, 1 rebased, 1 rejected and 1 skipped.
    ++result.appliedCount;
  }
  // Sends what is left below the queue's limit; without it up to 511 writes would be dropped with
  // the Transaction.
  co_await _flushQueuedWritesAsync(tx);
  co_return result;
}

QCoro::Task<void> SyncRemoteApplyService::_queueWriteAsync(Transaction& tx, tk::SqlStatement statement) {
  tx.queuedWrites.push_back(std::move(statement));
  // Tested after adding, so the queue is sent as soon as it holds 512 statements. Statements keep
  // their order within and across batches.
  if (tx.queuedWrites.size() >= kQueuedWrites) co_await _flushQueuedWritesAsync(tx);
}

QCoro::Task<void> SyncRemoteApplyService::_flushQueuedWritesAsync(Transaction& tx) {
  if (tx.queuedWrites.empty()) co_return;
  // The queue is emptied before the call is awaited, so no statement can be sent twice, even if
  // the batch raises.
  co_await tx.txn.batch(std::exchange(tx.queuedWrites, {}));
}

QCoro::Task<SyncRemoteApplyService::Applied> SyncRemoteApplyService::_applyChangeAsync(Transaction& tx,
                                                                                       const PulledSyncChange& change) {
  // Comes before the pending check and the delete, so a change of another set cannot touch a base
  // revision or a row.
  if (change.studySetId != tx.studySetId) {
    _logRefused(change, tx.studySetId);
    co_return Applied::refused;
  }
  // Stands ahead of the delete branch: an object deleted elsewhere but edited here keeps its row,
  // and the local edit is pushed on top of the delete's revision.
  if (tx.pendingObjects.contains(_syncObjectRevisionKey(change.studySetId, change.objectType, change.objectId))) {
    if (change.revision > 0) co_await _queueWriteAsync(tx, _rebaseStatement(change));
    co_return Applied::rebased;
  }
  if (isDeleteOperation(change.operation)) {
    co_await _deleteObjectAsync(tx, change);
    co_return Applied::yes;
  }
  std::optional<tk::Json> localStudySet;
  std::optional<tk::Json> localPosition;
  if (change.objectType == QLatin1String("StudySet") || change.objectType == QLatin1String("StudyDocument")) {
    // The row may be one this page wrote.
    co_await _flushQueuedWritesAsync(tx);
  }
  // The whole local row is read because the upsert replaces the row, and the columns that never
  // come from the wire must be carried over.
  if (change.objectType == QLatin1String("StudySet")) {
    const auto rows = co_await tx.txn.query(QStringLiteral("SELECT * FROM StudySets WHERE id = ? LIMIT 1"), {applyText(change.objectId)});
    if (!rows.empty()) localStudySet = rows.front();
  } else if (change.objectType == QLatin1String("StudyDocument")) {
    // A document's object id is matched with its filePathName, not with an id column.
    const auto rows = co_await tx.txn.query(
        QStringLiteral("SELECT position FROM StudyDocuments WHERE studysetId = ? AND filePathName = ? LIMIT 1"),
        {applyText(change.studySetId), applyText(change.objectId)});
    if (!rows.empty()) localPosition = rows.front()["position"];
  }
  const Prepared prepared = _prepareUpsert(tx, change, localStudySet, localPosition);
  if (prepared.applied == Applied::refused) _logRefused(change, tx.studySetId);
  // No table means no row to write, as for refused changes, empty payloads and locally ignored
  // types.
  if (prepared.table) {
    co_await _queueWriteAsync(tx, co_await _insertStatementAsync(tx, prepared.table->table, std::move(prepared.row)));
  }
  co_return prepared.applied;
}

QCoro::Task<void> SyncRemoteApplyService::_deleteObjectAsync(Transaction& tx, const PulledSyncChange& change) {
  const SyncObjectTable* table = SyncObjectTable::of(change.objectType);
  // A set row is never removed by a change inside it.
  if (!table || table->table == QLatin1String("StudySets")) co_return;
  if (change.objectType == QLatin1String("TextOrPictureInfo")) {
    qDebug().noquote() << QStringLiteral("[DrawObjectDelete] time=%1 source=remote id=%2 studySetId=%3 seq=%4 revision=%5 deviceId=%6")
                              .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), change.objectId,
                                   change.studySetId)
                              .arg(change.seq)
                              .arg(change.revision)
                              .arg(change.deviceId);
  }
  // The set condition keeps a row with the same id in another set. Here the id is bound first and
  // the set second, the reverse of the resource query above.
  co_await _queueWriteAsync(
      tx, {QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3")
               .arg(DatabaseSchema::quoted(table->table), DatabaseSchema::quoted(table->idColumn),
                    table->studySetCondition()),
           {applyText(SyncObjectTable::rowIdOf(change.objectType, change.objectId)), applyText(change.studySetId)}});
}

// Decides without touching the database, so both rows it may need are read beforehand and passed
// in. The result is nothing to do, accepted without a row, accepted with a table and row, or
// refused.
SyncRemoteApplyService::Prepared SyncRemoteApplyService::_prepareUpsert(const Transaction& tx,
                                                                        const PulledSyncChange& change,
                                                                        const std::optional<tk::Json>& localStudySet,
                                                                        const std::optional<tk::Json>& localPosition) {
  tk::Json row = change.payload();
  // Gives Applied::no, so an empty payload is neither counted nor has its revision stored.
  if (row.empty()) return {};
  if (_isLocallyIgnoredSnapshotObjectType(change.objectType)) return {.applied = Applied::yes};
  const SyncObjectTable* table = SyncObjectTable::of(change.objectType);
  if (!table) return {};
  // The change's own set id may be right while the row names another set; this second check
  // catches that. A row that names no set passes.
  if (const auto owner = studySetOfRow(*table, row); owner && *owner != tx.studySetId) return {.applied = Applied::refused};
  if (change.objectType == QLatin1String("StudySet")) {
    if (change.objectId != tx.studySetId) return {.applied = Applied::refused};
    // A trash change that brings no files leaves the local cover path as it is, instead of taking
    // the payload's.
    const bool keepCover = change.operation == QLatin1String("trash") && change.blobRefs.empty();
    // True when the caller passed a context for this very set; its folder and owner then serve for
    // a new row.
    const bool downloaded = tx.context && tx.context->studySetId == change.objectId;
    if (localStudySet) {
      // Whatever the wire sent under these names is replaced by the local row's values.
      for (const char* column : {"dir", "ownerAccountId", "trashedAt"}) {
        setNamed(row, QLatin1String(column), sync_wire_reading::memberOrNull(*localStudySet, column));
      }
      if (keepCover) setNamed(row, QStringLiteral("coverPath"), sync_wire_reading::memberOrNull(*localStudySet, "coverPath"));
    } else {
      // A set seen for the first time gets its folder from the context, or else the set's own
      // directory, worked out before the transaction began.
      setNamed(row, QStringLiteral("dir"), applyText(downloaded ? tx.context->dir : tx.studySetDir));
      setNamed(row, QStringLiteral("ownerAccountId"), applyText(downloaded ? tx.context->ownerAccountId : QString()));
      setNamed(row, QStringLiteral("trashedAt"), nullptr);
    }
    // Comes after the copy from the local row on purpose: a set that is in the trash here and is
    // downloaded again leaves the trash.
    if (downloaded) setNamed(row, QStringLiteral("trashedAt"), nullptr);
  } else if (change.objectType == QLatin1String("StudyDocument")) {
    // The position is kept locally: an existing document holds its place, a new one starts with an
    // empty text, and the wire's value is dropped in both cases.
    setNamed(row, QStringLiteral("position"), localPosition ? *localPosition : tk::Json(""));
  }
  return {.applied = Applied::yes, .table = table, .row = std::move(row)};
}

QCoro::Task<tk::SqlStatement> SyncRemoteApplyService::_insertStatementAsync(Transaction& tx, const QString& table,
                                                                            tk::Json row) {
  // Must come first: indexing the map for a table not yet loaded would give an empty column list,
  // and no member of the row would match.
  co_await _loadColumnsAsync(tx, {table});
  co_return _insertStatement(tx.columns[table], table, std::move(row));
}
