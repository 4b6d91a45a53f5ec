/*
 * Keeps the local bookkeeping of study set sync in SQLite: queued changes, known object revisions,
 * settings, pull positions, cached blobs and cloud study sets, and reference-counted staged files.
 * The methods fetch the shared database from DBHelper and then run one statement, a batch, or a
 * transaction when reads and writes must agree. A change enters the queue through the enqueue
 * methods or writeJournalRunAsync, is read back oldest first, and leaves once
 * confirmAcceptedChangesAsync has seen it accepted, which also raises the object's stored
 * revision. Staged files follow their rows: the rows go first, and files are removed from disk
 * after the database work has succeeded.
 */
#include "services/sync/sync_local_store.h"

#include "database/db_helper.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/off_loop.h"
#include "utils/file_system_error.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

namespace {

using ObjectKey = std::tuple<QString, QString, QString>;

// A count of 3 gives "?, ?, ?". A count of 0 gives no marks at all, so the IN lists built with it
// are made for non-empty lists.
QString placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

// A null QString turns into an empty JSON string, not JSON null. Code that needs null has to pass
// tk::Json() itself, as saveSyncStatusAsync does.
tk::Json text(const QString& value) { return value.toStdString(); }

// The row's keys become the column list and its values the bound arguments, gathered in one loop
// so that both keep the same order: {"a": 1, "b": 2} gives "(a, b) VALUES (?, ?)". Keys and table
// name go into the SQL text unbound, so they must be plain identifiers. REPLACE removes a
// conflicting row first, so a column absent from the row falls back to its default instead of
// keeping its old value.
tk::SqlStatement insertOrReplace(const QString& table, const tk::Json& row) {
  QStringList columns;
  tk::SqlArgs args;
  for (const auto& [column, value] : row.items()) {
    columns << QString::fromStdString(column);
    args.push_back(value);
  }
  return {QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
              .arg(table, columns.join(QStringLiteral(", ")), placeholders(columns.size())),
          std::move(args)};
}

tk::SqlStatement insertPendingChange(const SyncPendingChange& change) {
  return insertOrReplace(QStringLiteral("SyncPendingChanges"), change.toMap());
}

// The object's pending rows made on an older revision are based on this one.
tk::SqlStatement rebaseObjectChanges(const ObjectKey& key, qint64 revision) {
  const auto& [studySetId, objectType, objectId] = key;
  // With revision 5, a row based on 3 moves to 5 and loses its last error, while a row based on 7
  // stays as it is. The revision is bound twice, first for SET and last for the comparison.
  return {QStringLiteral("UPDATE SyncPendingChanges SET baseRevision = ?, lastError = NULL "
                         "WHERE studySetId = ? AND objectType = ? AND objectId = ? AND baseRevision < ?"),
          {revision, text(studySetId), text(objectType), text(objectId), revision}};
}

tk::SqlStatement insertCloudStudySet(const CloudStudySet& cloudStudySet) {
  return insertOrReplace(QStringLiteral("CloudStudySetCache"), cloudStudySet.toCacheRow());
}

// How many references each copy gains or loses.
std::map<QString, qint64> referenceCounts(const std::vector<SyncStagedRef>& refs) {
  // References to a, a, b and one with an empty id give {a: 2, b: 1}. No entry is ever 0, so an
  // empty map means there is nothing to count.
  std::map<QString, qint64> counts;
  for (const auto& ref : refs) {
    if (!ref.snapshotId.isEmpty()) ++counts[ref.snapshotId];
  }
  return counts;
}

// The same DELETE by studySetId runs on each of these tables, so a table added here needs that
// column. SyncBlobCache may get it only through _ensureBlobCacheStudySetColumnAsync.
const QStringList kStudySetTables = {"SyncPendingChanges", "SyncBlobCache",        "SyncStates",
                                     "SyncObjectStates",   "SyncStudySetSettings", "CloudStudySetCache",
                                     "SyncStagedResources"};

}  // namespace

QCoro::Task<void> SyncLocalStore::_ensureBlobCacheStudySetColumnAsync() {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows columns = co_await database->query(QStringLiteral("PRAGMA table_info(SyncBlobCache)"));
  for (const auto& column : columns) {
    if (column.value("name", std::string()) == "studySetId") co_return;
  }
  // SQLite accepts a NOT NULL column on an existing table only with a default that is not null.
  // Rows already present take that default.
  co_await database->execute(
      QStringLiteral("ALTER TABLE SyncBlobCache ADD COLUMN studySetId TEXT NOT NULL DEFAULT ''"));
}

// The settings row goes too, so getSettingAsync answers with the localOnly setting afterwards.
QCoro::Task<void> SyncLocalStore::purgeStudySetSyncStateAsync(QString studySetId) {
  co_await _deleteStudySetRowsAsync(studySetId, false);
}

// Keeps the settings row, and with it whether sync is on. Everything else is dropped, including
// changes that are still queued and the staged files.
QCoro::Task<void> SyncLocalStore::resetStudySetSyncArtifactsAsync(QString studySetId) {
  co_await _deleteStudySetRowsAsync(studySetId, true);
}

// The order matters. The blob cache column must exist before a DELETE names it, and the staged
// paths must be read before the rows that hold them are gone. Files come last, so a batch that
// throws leaves them on disk for the rows that may still point to them.
QCoro::Task<void> SyncLocalStore::_deleteStudySetRowsAsync(QString studySetId, bool keepSetting) {
  co_await _ensureBlobCacheStudySetColumnAsync();
  const auto database = co_await DBHelper::instance().database();
  const QStringList staged = co_await _getStagedPathsByStudySetAsync(studySetId);
  std::vector<tk::SqlStatement> deletions;
  for (const QString& table : kStudySetTables) {
    if (keepSetting && table == QLatin1String("SyncStudySetSettings")) continue;
    deletions.push_back({QStringLiteral("DELETE FROM %1 WHERE studySetId = ?").arg(table), {text(studySetId)}});
  }
  co_await database->batch(std::move(deletions));
  _deleteStagedFiles(staged);
}

QCoro::Task<QStringList> SyncLocalStore::_getStagedPathsByStudySetAsync(QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  // Several rows may share a path, and DISTINCT lists it once. Rows with an empty path have no
  // file to remove.
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT DISTINCT stagedPath FROM SyncStagedResources WHERE studySetId = ? AND stagedPath != ''"),
      {text(studySetId)});
  QStringList paths;
  for (const auto& row : rows) paths << sync_wire_reading::textAt(row, "stagedPath");
  co_return paths;
}

// A path that no longer exists counts as done. The first file that exists but can't be removed
// throws, and the paths after it are not tried. Callers get here after their database work, so the
// exception does not bring any rows back.
void SyncLocalStore::_deleteStagedFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    if (QFile::exists(path) && !QFile::remove(path)) throw FileSystemError(QStringLiteral("暂存文件无法删除"), path);
  }
}

// Settings are found through the owner of their study set and keyed by study set id. A study set
// without a settings row is missing from the result; unlike getSettingAsync, no localOnly value is
// filled in.
QCoro::Task<QHash<QString, SyncStudySetSetting>> SyncLocalStore::getSettingsForOwnerAccountIdsAsync(QStringList owners) {
  QHash<QString, SyncStudySetSetting> settings;
  if (owners.isEmpty()) co_return settings;
  tk::SqlArgs args;
  for (const QString& owner : owners) args.push_back(text(owner));
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT s.* FROM SyncStudySetSettings s INNER JOIN StudySets t ON t.id = s.studySetId "
                     "WHERE t.ownerAccountId IN (%1)")
          .arg(placeholders(owners.size())),
      std::move(args));
  for (const auto& row : rows) {
    const SyncStudySetSetting setting = SyncStudySetSetting::fromMap(row);
    settings.insert(setting.studySetId, setting);
  }
  co_return settings;
}

// Adds the change, or replaces the queued row it conflicts with.
QCoro::Task<void> SyncLocalStore::enqueuePendingChangeAsync(SyncPendingChange change) {
  const tk::SqlStatement insert = insertPendingChange(change);
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(insert.sql, insert.args);
}

// The list is moved into the off-loop task, so that task owns all it reads. Only the finished
// statements come back, and the database is used from this coroutine as in the other methods.
QCoro::Task<void> SyncLocalStore::enqueuePendingChangesAsync(std::vector<SyncPendingChange> changes) {
  if (changes.empty()) co_return;
  // Thousands of rows take longer to turn into statements than a frame lasts.
  std::vector<tk::SqlStatement> inserts = co_await tk::offLoop([changes = std::move(changes)] {
    std::vector<tk::SqlStatement> built;
    built.reserve(changes.size());
    for (const auto& change : changes) built.push_back(insertPendingChange(change));
    return built;
  });
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(inserts));
}

// Oldest first, so a limit cuts off the newest changes and repeated calls work through the queue
// in order. SQLite takes a negative limit as no limit.
QCoro::Task<std::vector<SyncPendingChange>> SyncLocalStore::getPendingChangesAsync(QString studySetId, int limit) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT * FROM SyncPendingChanges WHERE studySetId = ? ORDER BY createdAt ASC LIMIT ?"),
      {text(studySetId), limit});
  std::vector<SyncPendingChange> changes;
  for (const auto& row : rows) changes.push_back(SyncPendingChange::fromMap(row));
  co_return changes;
}

QCoro::Task<qint64> SyncLocalStore::countPendingChangesAsync(QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT COUNT(*) AS count FROM SyncPendingChanges WHERE studySetId = ?"), {text(studySetId)});
  // COUNT(*) gives one row even when nothing matches; the check guards front() all the same.
  co_return rows.empty() ? 0 : sync_wire_reading::integerAt(rows.front(), "count");
}

// Returns 0 when no revision is stored. The object id comes first and the study set id last, the
// reverse of getObjectRevisionsAsync; all are QString, so the compiler won't notice a swap.
QCoro::Task<qint64> SyncLocalStore::getObjectRevisionAsync(QString objectId, QString objectType, QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT revision FROM SyncObjectStates WHERE studySetId = ? AND objectType = ? AND objectId = ?"),
      {text(studySetId), text(objectType), text(objectId)});
  co_return rows.empty() ? 0 : sync_wire_reading::integerAt(rows.front(), "revision");
}

// Settles a push in one batch: accepted rows leave the queue, the rows still queued for those
// objects are rebased, and the objects' stored revisions rise. Say c1 and c2 of one object are
// accepted at 4 and 6 and c3 is not: c1 and c2 are deleted, c3 moves to base 6 if its base was
// lower, and 6 becomes the stored revision unless a higher one is there.
QCoro::Task<void> SyncLocalStore::confirmAcceptedChangesAsync(std::vector<SyncPendingChange> pushed,
                                                              QHash<QString, AcceptedSyncChange> accepted) {
  QStringList ids;
  std::vector<ObjectKey> objects;
  std::map<ObjectKey, qint64> revisions;
  for (const auto& change : pushed) {
    const auto it = accepted.constFind(change.id);
    // A pushed change without an answer stays queued and can be pushed again.
    if (it == accepted.constEnd()) continue;
    ids << change.id;
    // Accepted without a usable revision: the change still leaves the queue, but there is nothing
    // to rebase on or to store.
    if (it->revision <= 0) continue;
    const ObjectKey key{change.studySetId, change.objectType, change.objectId};
    // objects takes each key once, in the order first seen, while the map keeps the highest
    // revision. Each object therefore gets a single rebase and a single row below.
    auto [slot, inserted] = revisions.try_emplace(key, it->revision);
    if (inserted) objects.push_back(key);
    else slot->second = std::max(slot->second, it->revision);
  }
  if (ids.isEmpty()) co_return;
  std::vector<tk::SqlStatement> statements;
  // SQLite limits the bound parameters of a statement, and each id takes one, so long lists are
  // split. With a chunk of 500, 1200 ids would make statements of 500, 500 and 200; mid() stops at
  // the end of the list.
  for (qsizetype start = 0; start < ids.size(); start += confirmChunk) {
    const QStringList chunk = ids.mid(start, confirmChunk);
    tk::SqlArgs args;
    for (const QString& id : chunk) args.push_back(text(id));
    statements.push_back(
        {QStringLiteral("DELETE FROM SyncPendingChanges WHERE id IN (%1)").arg(placeholders(chunk.size())), args});
  }
  // These run after the deletions, so they touch only rows that remain queued.
  for (const ObjectKey& key : objects) statements.push_back(rebaseObjectChanges(key, revisions.at(key)));
  // The stored revision only ever rises; many objects to a statement.
  for (std::size_t start = 0; start < objects.size(); start += revisionChunk) {
    // Each object takes four parameters here instead of one, which is why the chunk has its own
    // size.
    const std::size_t end = std::min(objects.size(), start + revisionChunk);
    QStringList rows;
    tk::SqlArgs args;
    for (std::size_t i = start; i < end; ++i) {
      const auto& [studySetId, objectType, objectId] = objects[i];
      rows << QStringLiteral("(?, ?, ?, ?, NULL)");
      // Must follow the order of the column list below, since the marks are matched by position.
      args.insert(args.end(), {text(studySetId), text(objectType), text(objectId), revisions.at(objects[i])});
    }
    // For a stored revision of 5 and a new one of 7, the row takes 7 and drops the hash kept with
    // the older revision. For a stored 7 and a new 5, the WHERE skips the update, so both revision
    // and hash stay.
    statements.push_back({QStringLiteral("INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision, "
                                         "objectHash) VALUES %1 ON CONFLICT (studySetId, objectType, objectId) DO UPDATE "
                                         "SET revision = excluded.revision, objectHash = NULL "
                                         "WHERE revision < excluded.revision")
                              .arg(rows.join(QStringLiteral(", "))),
                          std::move(args)});
  }
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(statements));
}

// The rebase step of confirmAcceptedChangesAsync for one object on its own. It changes queued rows
// only; the revision in SyncObjectStates is left alone.
QCoro::Task<void> SyncLocalStore::rebaseObjectChangesAsync(QString studySetId, QString objectType, QString objectId,
                                                           qint64 revision) {
  const tk::SqlStatement rebase = rebaseObjectChanges({studySetId, objectType, objectId}, revision);
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(rebase.sql, rebase.args);
}

// The addition happens inside the UPDATE, so two increments can't overwrite each other. An unknown
// snapshot id changes nothing and raises no error.
QCoro::Task<void> SyncLocalStore::incrementStagedResourceRefCountAsync(QString snapshotId) {
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(
      QStringLiteral("UPDATE SyncStagedResources SET refCount = refCount + 1, updatedAt = ? WHERE snapshotId = ?"),
      {QDateTime::currentMSecsSinceEpoch(), text(snapshotId)});
}

// The delete takes the row only while its count is still at most 1, so an
// increment that came in between keeps it; one statement each, both atomic.
QCoro::Task<std::optional<QString>> SyncLocalStore::decrementStagedResourceRefCountAsync(QString snapshotId) {
  const auto database = co_await DBHelper::instance().database();
  // RETURNING hands back the path of the row just deleted. A count of 2 misses this DELETE and
  // drops to 1 below; the next call then removes the row. A returned path means the row is gone
  // and the file is left for the caller to delete, while nullopt means the copy is still
  // referenced or was not known.
  const tk::SqlRows removed = co_await database->query(
      QStringLiteral("DELETE FROM SyncStagedResources WHERE snapshotId = ? AND refCount <= 1 RETURNING stagedPath"),
      {text(snapshotId)});
  if (!removed.empty()) co_return sync_wire_reading::textAt(removed.front(), "stagedPath");
  co_await database->execute(
      QStringLiteral("UPDATE SyncStagedResources SET refCount = refCount - 1, updatedAt = ? WHERE snapshotId = ?"),
      {QDateTime::currentMSecsSinceEpoch(), text(snapshotId)});
  co_return std::nullopt;
}

// A study set without a settings row counts as local only. Nothing is written for it here.
QCoro::Task<SyncStudySetSetting> SyncLocalStore::getSettingAsync(QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT * FROM SyncStudySetSettings WHERE studySetId = ?"), {text(studySetId)});
  if (!rows.empty()) co_return SyncStudySetSetting::fromMap(rows.front());
  co_return SyncStudySetSetting::localOnly(studySetId);
}

// Writes the status only while sync is enabled and not paused, and only if some value would
// change. The result tells whether a row was updated, so false covers an unchanged status, sync
// being off or paused, and a missing row alike.
QCoro::Task<bool> SyncLocalStore::saveSyncStatusAsync(QString studySetId, SyncStatusChange change) {
  const auto optionalText = [](const std::optional<QString>& value) { return value ? text(*value) : tk::Json(); };
  QStringList assignments = {QStringLiteral("lastSyncStatus = ?")};
  // IS NOT compares null like any other value. With "<>" a null column would give null, and its
  // first status or error would not count as a difference.
  QStringList differences = {QStringLiteral("lastSyncStatus IS NOT ?")};
  tk::SqlArgs values = {text(studySetSyncStatusName(change.status))};
  // With replaceErrors but no failure, all three error columns are set to null, which clears an
  // earlier error. Without replaceErrors they keep what they hold.
  if (change.replaceErrors) {
    const auto& failure = change.failure;
    for (const auto& [column, value] :
         {std::pair{"lastSyncError", failure ? text(failure->message) : tk::Json()},
          std::pair{"lastSyncErrorCode", failure ? text(failure->code) : tk::Json()},
          std::pair{"lastSyncErrorDetail", failure ? optionalText(failure->detail) : tk::Json()}}) {
      assignments << QStringLiteral("%1 = ?").arg(column);
      differences << QStringLiteral("%1 IS NOT ?").arg(column);
      values.push_back(value);
    }
  }
  if (change.disableSync) {
    // The time is written into the SQL as a number and not bound, because the list of values is
    // used for both SET and the comparison and must match the marks in each.
    assignments << QStringLiteral("syncEnabled = 0") << QStringLiteral("syncPaused = 0")
                << QStringLiteral("disabledAt = %1").arg(QDateTime::currentMSecsSinceEpoch());
    // A bare 1 makes the OR list true, so sync is switched off even when the status itself is the
    // same as before.
    differences << QStringLiteral("1");
  }
  // The marks come as SET values, study set id, compared values. With the error columns included
  // that is 4 + 1 + 4 = 9 arguments.
  tk::SqlArgs args = values;
  args.push_back(text(studySetId));
  args.insert(args.end(), values.begin(), values.end());
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlResult result = co_await database->execute(
      QStringLiteral("UPDATE SyncStudySetSettings SET %1 WHERE studySetId = ? AND syncEnabled = 1 AND syncPaused = 0 "
                     "AND (%2)")
          .arg(assignments.join(QStringLiteral(", ")), differences.join(QStringLiteral(" OR "))),
      std::move(args));
  co_return result.changes > 0;
}

// If an object has several queued changes, the newest one is returned.
QCoro::Task<std::optional<SyncPendingChange>> SyncLocalStore::findPendingChangeByObjectAsync(QString objectId,
                                                                                           QString objectType,
                                                                                           QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT * FROM SyncPendingChanges WHERE studySetId = ? AND objectType = ? AND objectId = ? "
                     "ORDER BY createdAt DESC LIMIT 1"),
      {text(studySetId), text(objectType), text(objectId)});
  if (rows.empty()) co_return std::nullopt;
  co_return SyncPendingChange::fromMap(rows.front());
}

// Only the queue row goes. The staged references listed in it are not released here and keep
// counting.
QCoro::Task<void> SyncLocalStore::deletePendingChangeAsync(QString id) {
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(QStringLiteral("DELETE FROM SyncPendingChanges WHERE id = ?"), {text(id)});
}

// Adds one to each row's retry count and gives all of them the same error text. The rows stay
// queued; a later rebase clears the error but not the count. An id that has left the queue in the
// meantime is passed over.
QCoro::Task<void> SyncLocalStore::markPendingChangesFailedAsync(QStringList ids, QString error) {
  if (ids.isEmpty()) co_return;
  std::vector<tk::SqlStatement> updates;
  for (const QString& id : ids) {
    updates.push_back({QStringLiteral("UPDATE SyncPendingChanges SET retryCount = retryCount + 1, lastError = ? WHERE id = ?"),
                       {text(error), text(id)}});
  }
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(updates));
}

// Lets content that is already staged be found by its hash within the study set. Without an ORDER
// BY, which row comes back is open when several match.
QCoro::Task<std::optional<SyncStagedResource>> SyncLocalStore::findStagedResourceByShaAsync(QString studySetId,
                                                                                          QString sha256) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT * FROM SyncStagedResources WHERE studySetId = ? AND sha256 = ? LIMIT 1"),
      {text(studySetId), text(sha256)});
  if (rows.empty()) co_return std::nullopt;
  co_return SyncStagedResource::fromMap(rows.front());
}

// Replaces the whole row, reference count included, so saving over an existing copy discards any
// counts added since the resource was read. A createdAt of 0 means now; updatedAt is always now.
QCoro::Task<void> SyncLocalStore::saveStagedResourceAsync(SyncStagedResource resource) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(
      QStringLiteral("INSERT OR REPLACE INTO SyncStagedResources (snapshotId, studySetId, sha256, mimeType, sizeBytes, "
                     "stagedPath, refCount, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      {text(resource.snapshotId), text(resource.studySetId), text(resource.sha256), text(resource.mimeType),
       resource.sizeBytes, text(resource.stagedPath), resource.refCount, resource.createdAt ? resource.createdAt : now,
       now});
}

// Adds the references in one batch. References without a snapshot id make no statements, so such a
// list never reaches the database.
QCoro::Task<void> SyncLocalStore::retainStagedRefsAsync(std::vector<SyncStagedRef> refs) {
  std::vector<tk::SqlStatement> increments = _retainStatements(refs);
  if (increments.empty()) co_return;
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(increments));
}

// The paths are collected inside the transaction but deleted after it. If it throws, the deletion
// is not reached and the files stay for the rows that still name them.
QCoro::Task<void> SyncLocalStore::releaseStagedRefsAsync(std::vector<SyncStagedRef> refs) {
  if (refs.empty()) co_return;
  const auto database = co_await DBHelper::instance().database();
  QStringList freed;
  co_await database->atomically([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    freed = co_await _releaseStagedRefsIn(txn, std::move(refs));
  });
  _deleteStagedFiles(freed);
}

// One UPDATE per copy however often it is referenced: twice a and once b give +2 for a and +1 for
// b. The statements are only built here, so that writeJournalRunAsync can add them to its own
// batch.
std::vector<tk::SqlStatement> SyncLocalStore::_retainStatements(const std::vector<SyncStagedRef>& refs) {
  const std::map<QString, qint64> counts = referenceCounts(refs);
  std::vector<tk::SqlStatement> increments;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const auto& [snapshotId, count] : counts) {
    increments.push_back({QStringLiteral("UPDATE SyncStagedResources SET refCount = refCount + ?, updatedAt = ? "
                                         "WHERE snapshotId = ?"),
                          {count, now, text(snapshotId)}});
  }
  return increments;
}

// Read and written inside one transaction, so no other count change comes
// in between.
QCoro::Task<QStringList> SyncLocalStore::_releaseStagedRefsIn(tk::SqlExecutor& executor,
                                                             std::vector<SyncStagedRef> refs) {
  const std::map<QString, qint64> counts = referenceCounts(refs);
  QStringList freed;
  if (counts.empty()) co_return freed;
  QStringList ids;
  // The map's keys are distinct, so no row is read twice and no count is lowered twice.
  for (const auto& entry : counts) ids << entry.first;
  const tk::SqlRows rows = co_await queryByIdsAsync(
      executor, QStringLiteral("SELECT snapshotId, refCount, stagedPath FROM SyncStagedResources WHERE snapshotId IN "
                               "(SELECT value FROM json_each(?))"),
      {}, ids);
  std::vector<tk::SqlStatement> statements;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const auto& row : rows) {
    const QString snapshotId = sync_wire_reading::textAt(row, "snapshotId");
    // The rows were selected by the keys of counts, so at() finds each of them. A count of 3 with
    // 2 released leaves 1 and is updated; a count of 2 with 2 or 3 released leaves 0 or -1, and
    // the row is deleted.
    const qint64 left = sync_wire_reading::integerAt(row, "refCount") - counts.at(snapshotId);
    if (left > 0) {
      statements.push_back({QStringLiteral("UPDATE SyncStagedResources SET refCount = ?, updatedAt = ? WHERE snapshotId = ?"),
                            {left, now, text(snapshotId)}});
      continue;
    }
    statements.push_back({QStringLiteral("DELETE FROM SyncStagedResources WHERE snapshotId = ?"), {text(snapshotId)}});
    const QString path = sync_wire_reading::textAt(row, "stagedPath");
    if (!path.isEmpty()) freed << path;
  }
  if (!statements.empty()) co_await executor.batch(std::move(statements));
  // The caller must delete these files, and only after the transaction has ended, since a rollback
  // would bring their rows back.
  co_return freed;
}

// Runs the query once per chunk of ids and joins the results in chunk order. The SQL must take the
// ids as its last parameter, through json_each, after the fixed ones in args. An ORDER BY holds
// only within a chunk, and an id repeated in two chunks returns its rows twice.
QCoro::Task<tk::SqlRows> SyncLocalStore::queryByIdsAsync(tk::SqlExecutor& executor, QString sql, tk::SqlArgs args,
                                                          QStringList ids) {
  tk::SqlRows rows;
  for (qsizetype start = 0; start < ids.size(); start += confirmChunk) {
    tk::Json chunk = tk::Json::array();
    for (const QString& id : ids.mid(start, confirmChunk)) chunk.push_back(id.toStdString());
    // A fresh copy for each chunk, since the fixed arguments are needed again for the next one.
    // The chunk goes in as a single JSON array, so the number of parameters does not grow with the
    // ids.
    tk::SqlArgs bound = args;
    bound.push_back(std::move(chunk));
    tk::SqlRows part = co_await executor.query(sql, std::move(bound));
    std::move(part.begin(), part.end(), std::back_inserter(rows));
  }
  co_return rows;
}

// Objects without a stored revision are missing from the result; reading it with value() gives 0
// for them, as getObjectRevisionAsync does.
QCoro::Task<QHash<QString, qint64>> SyncLocalStore::getObjectRevisionsAsync(QString studySetId, QString objectType,
                                                                            QStringList objectIds) {
  QHash<QString, qint64> revisions;
  if (objectIds.isEmpty()) co_return revisions;
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await queryByIdsAsync(
      *database, QStringLiteral("SELECT objectId, revision FROM SyncObjectStates WHERE studySetId = ? AND objectType = ? "
                                "AND objectId IN (SELECT value FROM json_each(?))"),
      {text(studySetId), text(objectType)}, objectIds);
  for (const auto& row : rows) {
    revisions.insert(sync_wire_reading::textAt(row, "objectId"), sync_wire_reading::integerAt(row, "revision"));
  }
  co_return revisions;
}

// The same choice as findPendingChangeByObjectAsync, made for many objects. Objects with nothing
// queued are missing from the result.
QCoro::Task<QHash<QString, SyncPendingChange>> SyncLocalStore::findPendingChangesByObjectsAsync(QString studySetId,
                                                                                               QString objectType,
                                                                                               QStringList objectIds) {
  QHash<QString, SyncPendingChange> newest;
  if (objectIds.isEmpty()) co_return newest;
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await queryByIdsAsync(
      *database, QStringLiteral("SELECT * FROM SyncPendingChanges WHERE studySetId = ? AND objectType = ? "
                                "AND objectId IN (SELECT value FROM json_each(?)) ORDER BY createdAt ASC"),
      {text(studySetId), text(objectType)}, objectIds);
  // Each chunk is in order and an object lies in one chunk: the last row
  // read of an object is its newest.
  for (const auto& row : rows) {
    SyncPendingChange change = SyncPendingChange::fromMap(row);
    // insert() overwrites, so of two changes created at 10 and 20 the one from 20 remains.
    newest.insert(change.objectId, std::move(change));
  }
  co_return newest;
}

// Writes the runs in one transaction and returns the study sets whose changes were queued. A run
// whose study set is not syncing queues nothing and gives back its staged references instead. If
// any run throws, none of them is kept and no file is deleted.
QCoro::Task<QSet<QString>> SyncLocalStore::writeJournalRunAsync(std::vector<SyncJournalRun> runs) {
  // Thousands of rows take longer to turn into statements than a frame lasts.
  std::vector<std::vector<SyncPendingChange>> added;
  // Only the added changes move to the task; the rest of each run is needed in the transaction.
  // Every run gets an entry, even an empty one, so that writes[i] belongs to runs[i].
  for (auto& run : runs) added.push_back(std::exchange(run.added, {}));
  std::vector<std::vector<tk::SqlStatement>> writes = co_await tk::offLoop([added = std::move(added)] {
    std::vector<std::vector<tk::SqlStatement>> built(added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
      built[i].reserve(added[i].size());
      for (const auto& change : added[i]) built[i].push_back(insertPendingChange(change));
    }
    return built;
  });
  QSet<QString> written;
  QStringList freed;
  const auto database = co_await DBHelper::instance().database();
  co_await database->atomically([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      SyncJournalRun& run = runs[i];
      // Asked inside the transaction, so sync can't be switched off between this check and the
      // writes that depend on it.
      const tk::SqlRows setting = co_await txn.query(
          QStringLiteral("SELECT 1 AS syncing FROM SyncStudySetSettings WHERE studySetId = ? AND syncEnabled = 1 "
                         "AND syncPaused = 0"),
          {text(run.studySetId)});
      if (setting.empty()) {
        freed << co_await _releaseStagedRefsIn(txn, std::move(run.staged));
        continue;
      }
      std::vector<tk::SqlStatement> statements;
      // Replaced rows are deleted before the new ones go in. The other way round, a new change
      // that reuses a replaced id would be deleted again.
      for (qsizetype start = 0; start < run.replacedIds.size(); start += confirmChunk) {
        tk::Json chunk = tk::Json::array();
        for (const QString& id : run.replacedIds.mid(start, confirmChunk)) chunk.push_back(id.toStdString());
        statements.push_back({QStringLiteral("DELETE FROM SyncPendingChanges WHERE id IN (SELECT value FROM json_each(?))"),
                              {std::move(chunk)}});
      }
      std::move(writes[i].begin(), writes[i].end(), std::back_inserter(statements));
      for (auto& increment : _retainStatements(run.retained)) statements.push_back(std::move(increment));
      co_await txn.batch(std::move(statements));
      // Releasing has to follow retaining. A copy with a count of 1 that is both retained and
      // released goes 1, 2, 1 and survives; released first, its row would be deleted and the later
      // increment would find nothing.
      freed << co_await _releaseStagedRefsIn(txn, std::move(run.released));
      written.insert(run.studySetId);
    }
  });
  _deleteStagedFiles(freed);
  co_return written;
}

// The path comes before the hash here and after it in the shared lookup, so take care when passing
// these on.
QCoro::Task<std::optional<SyncBlob>> SyncLocalStore::findCachedBlobAsync(QString studySetId, QString localPath,
                                                                       QString sha256) {
  co_return co_await _findCachedBlobAsync(studySetId, sha256, localPath);
}

// Accepts a blob cached under any local path, as long as study set and hash match.
QCoro::Task<std::optional<SyncBlob>> SyncLocalStore::findCachedBlobByShaAsync(QString studySetId, QString sha256) {
  co_return co_await _findCachedBlobAsync(studySetId, sha256, std::nullopt);
}

QCoro::Task<std::optional<SyncBlob>> SyncLocalStore::_findCachedBlobAsync(QString studySetId, QString sha256,
                                                                        std::optional<QString> localPath) {
  co_await _ensureBlobCacheStudySetColumnAsync();
  tk::SqlArgs args = {text(studySetId), text(sha256)};
  // The argument and the extra condition in the SQL depend on the same test, so marks and
  // arguments stay equal in number. The path is the last of both.
  if (localPath) args.push_back(text(*localPath));
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT * FROM SyncBlobCache WHERE studySetId = ? AND sha256 = ?%1 ORDER BY updatedAt DESC LIMIT 1")
          .arg(localPath ? QStringLiteral(" AND localPath = ?") : QString()),
      std::move(args));
  if (rows.empty()) co_return std::nullopt;
  using sync_wire_reading::textAt;
  // Only these three fields are filled from the cache; the others keep their defaults.
  SyncBlob blob;
  blob.studySetId = studySetId;
  blob.blobId = textAt(rows.front(), "blobId");
  blob.sha256 = textAt(rows.front(), "sha256");
  co_return blob;
}

QCoro::Task<void> SyncLocalStore::saveBlobCacheAsync(SyncBlob blob, QString localPath) {
  co_await _ensureBlobCacheStudySetColumnAsync();
  const auto database = co_await DBHelper::instance().database();
  // The DELETE removes an earlier row for the same path and content even if it has another blobId,
  // which the INSERT alone might not replace.
  co_await database->batch(
      {{QStringLiteral("DELETE FROM SyncBlobCache WHERE studySetId = ? AND localPath = ? AND sha256 = ?"),
        {text(blob.studySetId), text(localPath), text(blob.sha256)}},
       {QStringLiteral("INSERT OR REPLACE INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, "
                       "updatedAt) VALUES (?, ?, ?, ?, 'uploaded', ?)"),
        {text(blob.blobId), text(blob.studySetId), text(blob.sha256), text(localPath),
         QDateTime::currentMSecsSinceEpoch()}}});
}

// Writes the whole row, creating it if needed, whether or not sync is on. saveSyncStatusAsync, by
// contrast, touches single columns of an existing row.
QCoro::Task<void> SyncLocalStore::saveSettingAsync(SyncStudySetSetting setting) {
  const tk::SqlStatement insert = insertOrReplace(QStringLiteral("SyncStudySetSettings"), setting.toMap());
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(insert.sql, insert.args);
}

// Returns 0 when no position is stored for the study set.
QCoro::Task<qint64> SyncLocalStore::getLastPulledSeqAsync(QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT lastPulledSeq FROM SyncStates WHERE studySetId = ? LIMIT 1"), {text(studySetId)});
  co_return rows.empty() ? 0 : sync_wire_reading::integerAt(rows.front(), "lastPulledSeq");
}

// Stores the position as given, even if it is lower than the stored one; unlike object revisions,
// nothing here keeps it from going back.
QCoro::Task<void> SyncLocalStore::updateLastPulledSeqAsync(QString studySetId, qint64 seq) {
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(
      QStringLiteral("INSERT OR REPLACE INTO SyncStates (studySetId, lastPulledSeq, syncStatus) VALUES (?, ?, 'synced')"),
      {text(studySetId), seq});
}

QCoro::Task<void> SyncLocalStore::saveCloudStudySetAsync(CloudStudySet cloudStudySet) {
  const tk::SqlStatement insert = insertCloudStudySet(cloudStudySet);
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(insert.sql, insert.args);
}

// The list replaces the entire cache, so study sets not in it disappear and an empty list clears
// the cache. The DELETE must stay first in the batch, or it would remove the new rows.
QCoro::Task<void> SyncLocalStore::saveCloudStudySetsAsync(std::vector<CloudStudySet> cloudStudySets) {
  std::vector<tk::SqlStatement> statements = {{QStringLiteral("DELETE FROM CloudStudySetCache"), {}}};
  for (const auto& cloudStudySet : cloudStudySets) statements.push_back(insertCloudStudySet(cloudStudySet));
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(statements));
}

QCoro::Task<std::vector<CloudStudySet>> SyncLocalStore::getCachedCloudStudySetsAsync() {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows =
      co_await database->query(QStringLiteral("SELECT * FROM CloudStudySetCache ORDER BY updatedAt DESC"));
  std::vector<CloudStudySet> cloudStudySets;
  for (const auto& row : rows) cloudStudySets.push_back(CloudStudySet::fromCacheRow(row));
  co_return cloudStudySets;
}

QCoro::Task<std::vector<SyncStagedResource>> SyncLocalStore::getAllStagedResourcesAsync() {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM SyncStagedResources"));
  std::vector<SyncStagedResource> resources;
  for (const auto& row : rows) resources.push_back(SyncStagedResource::fromMap(row));
  co_return resources;
}

// Collects the copies named by queued changes of all study sets, whatever their reference counts
// say. A copy staged before its change is queued is not in the set yet.
QCoro::Task<QSet<QString>> SyncLocalStore::getReferencedSnapshotIdsAsync() {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(QStringLiteral("SELECT stagedRefsJson FROM SyncPendingChanges"));
  QSet<QString> referenced;
  for (const auto& row : rows) {
    // A row without this text is read as an empty list.
    const QString refs = sync_wire_reading::textAt(row, "stagedRefsJson", QStringLiteral("[]"));
    for (const auto& ref : SyncStagedRef::listFromJson(refs)) {
      if (!ref.snapshotId.isEmpty()) referenced.insert(ref.snapshotId);
    }
  }
  co_return referenced;
}

// Drops the row whatever its reference count and leaves the file on disk to the caller.
QCoro::Task<void> SyncLocalStore::deleteStagedResourceAsync(QString snapshotId) {
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(QStringLiteral("DELETE FROM SyncStagedResources WHERE snapshotId = ?"), {text(snapshotId)});
}

// --- Quarantined pulled changes ---------------------------------------------

QCoro::Task<void> SyncLocalStore::recordQuarantinedChangesAsync(QString studySetId,
                                                                std::vector<PulledSyncChange> changes) {
  // Nothing to record, and an earlier error in the settings row stays untouched.
  if (changes.empty()) co_return;
  QStringList objects;
  // Type "a", id "b" and revision 7 give "a/b@7".
  for (const auto& change : changes) objects << QStringLiteral("%1/%2@%3").arg(change.objectType, change.objectId).arg(change.revision);
  QString detail = objects.join(QStringLiteral(", "));
  // Keeps the stored text to at most 503 characters, the three dots included.
  if (detail.size() > 500) detail = detail.left(500) + QStringLiteral("...");
  const auto database = co_await DBHelper::instance().database();
  co_await database->atomically([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    for (const auto& change : changes) {
      // Raises the stored revision to that of the quarantined change but never lowers it: 9 stored
      // and 7 given stays 9. A new row starts without a hash, and an existing one keeps its hash,
      // unlike in confirmAcceptedChangesAsync.
      co_await txn.execute(
          QStringLiteral("INSERT INTO SyncObjectStates (studySetId, objectType, objectId, revision, objectHash) "
                         "VALUES (?, ?, ?, ?, NULL) ON CONFLICT (studySetId, objectType, objectId) DO UPDATE SET "
                         "revision = max(revision, excluded.revision)"),
          {text(studySetId), text(change.objectType), text(change.objectId), change.revision});
    }
    // Set together with the revisions, so neither is stored without the other. It applies even
    // while sync is off or paused, and does nothing if the settings row is missing. lastSyncError
    // stays as it was, and a later saveSyncStatusAsync with replaceErrors overwrites both columns.
    co_await txn.execute(QStringLiteral("UPDATE SyncStudySetSettings SET lastSyncErrorCode = ?, lastSyncErrorDetail = ? "
                                        "WHERE studySetId = ?"),
                         {"SYNC-FORMAT-QUARANTINED", text(detail), text(studySetId)});
  });
}
