/*
 * Writes a pulled snapshot of one study set to the local database in batches, or hands it to the
 * ordered path when it holds a delete or an unsupported type. Changes already applied are set
 * aside first. Existing rows, positions and column names are then loaded, so that the statements
 * can be built in memory on a pool thread. Row batches run before the state batch, and rows that
 * the snapshot lacks are deleted last, on request. The steps share one Transaction: its pending
 * objects shield local rows, and its column cache must be filled before statements are built.
 */
#include "services/sync/sync_remote_apply_service.h"

#include "database/database_schema.h"
#include "database/database_table_info.h"
#include "services/sync/sync_object_tables.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/loop_slice.h"
#include "toolkit/async/off_loop.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

namespace {

// Caps the ids put into one IN list, so a large set is split over several statements: 2000 ids go
// as 900, 900 and 200.
constexpr int kIdChunk = 900;

std::string snapshotText(const QString& value) { return value.toStdString(); }

QString snapshotPlaceholders(qsizetype count) {
  QStringList list;
  for (qsizetype i = 0; i < count; ++i) list << QStringLiteral("?");
  return list.join(QLatin1Char(','));
}

// The object id under which a row travels.
QString objectIdOfRow(const QString& studySetId, const QString& objectType, const QString& rowId) {
  // A canvas config row stored under a bare id travels with the set's id in front: in set s1, row
  // c becomes s1::c, while a row already named s1::c stays as it is.
  return objectType == QLatin1String("InfiniteCanvasConfig") && !rowId.contains(QLatin1String("::"))
             ? studySetId + QStringLiteral("::") + rowId
             : rowId;
}

// Moves the changes to keep to the front in their order and the others
// behind them, and tells how many are kept.
template <typename Keep>
size_t keptToFront(std::vector<PulledSyncChange>& changes, Keep keep) {
  std::vector<PulledSyncChange> kept, others;
  kept.reserve(changes.size());
  // The change is moved only by push_back, after keep has looked at it. For A, B, C, D with B and
  // D kept, the result is B, D, A, C and the count 2.
  for (auto& change : changes) (keep(change) ? kept : others).push_back(std::move(change));
  const size_t keptCount = kept.size();
  std::move(others.begin(), others.end(), std::back_inserter(kept));
  changes = std::move(kept);
  return keptCount;
}

// The tables that the changes write, each once.
QStringList tablesOf(std::span<const PulledSyncChange> changes) {
  QStringList tables;
  for (const auto& change : changes) {
    const SyncObjectTable* table = SyncObjectTable::of(change.objectType);
    // Types without a table are passed over, so the result can be empty.
    if (table && !tables.contains(table->table)) tables << table->table;
  }
  return tables;
}

// Row ids of one type that the snapshot holds.
QSet<QString> liveRowIds(const std::vector<PulledSyncChange>& changes, const QString& objectType) {
  QSet<QString> live;
  for (const auto& change : changes) {
    // Object ids are turned into row ids here, because the deletion compares them with ids read
    // from the tables.
    if (change.objectType == objectType) live.insert(SyncObjectTable::rowIdOf(objectType, change.objectId));
  }
  return live;
}

}  // namespace

// Locally ignored types count as supported although they may have no table, so that their presence
// does not force the ordered fallback.
bool SyncRemoteApplyService::_isSnapshotSupportedObjectType(const QString& objectType) {
  return _isLocallyIgnoredSnapshotObjectType(objectType) || SyncObjectTable::of(objectType) != nullptr;
}

// The line break keeps the two parts apart: without it, set a with path bc and set ab with path c
// would share one key.
QString SyncRemoteApplyService::_studyDocumentKey(const QString& studySetId, const QString& filePathName) {
  return studySetId + QLatin1Char('\n') + filePathName;
}

QCoro::Task<SyncRemoteApplyService::_RemoteApplyResult> SyncRemoteApplyService::_applySnapshotChangesAsync(
    Transaction& tx, std::vector<PulledSyncChange> changes, bool replaceMissing) {
  tk::LoopSlice slice;
  bool hasDelete = false;
  bool unsupported = false;
  // The whole list is looked through before anything is written, since the choice between batch
  // and ordered mode holds for the entire snapshot. A delete outranks an unsupported type when
  // both occur.
  for (const auto& change : changes) {
    co_await slice.turn();
    hasDelete = hasDelete || isDeleteOperation(change.operation);
    unsupported = unsupported || !_isSnapshotSupportedObjectType(change.objectType);
  }
  if (hasDelete) co_return co_await _applyOrderedChangesAsync(tx, std::move(changes), QStringLiteral("ordered_fallback_delete"));
  if (unsupported) {
    co_return co_await _applyOrderedChangesAsync(tx, std::move(changes), QStringLiteral("ordered_fallback_unsupported"));
  }

  _RemoteApplyResult result{.applyMode = QStringLiteral("snapshot_batch")};
  // A snapshot's tens of thousands of statements are built and sorted on a
  // pool thread and freed on the database's: when the loop's thread made
  // them, freeing them elsewhere left its heap to be tidied in one long
  // stall of the loop. The deletion of what the snapshot lacks still sees
  // every change.
  const size_t keptCount = co_await tk::offLoop([&changes, &tx] {
    // Changes whose revision is already applied go to the back of the vector rather than being
    // dropped.
    return keptToFront(changes, [&tx](const PulledSyncChange& change) { return !_hasAppliedObjectRevision(tx, change); });
  });
  result.skippedCount = int(changes.size() - keptCount);
  // This is a view into changes, so the vector must not be resized, reordered or moved from while
  // keptChanges or indexes into it are in use.
  const std::span<const PulledSyncChange> keptChanges(changes.data(), keptCount);
  // Both lookups happen up front because _buildSnapshotWrites cannot await a query; it sees only
  // what these maps hold.
  const QHash<QString, tk::Json> studySets = co_await _loadExistingStudySetRowsAsync(tx.txn, keptChanges);
  const QHash<QString, tk::Json> positions = co_await _loadExistingStudyDocumentPositionsAsync(tx.txn, keptChanges);
  // A table missing from tx.columns would give _insertStatement an empty column map, and every
  // value of its rows would be dropped.
  co_await _loadColumnsAsync(tx, co_await tk::offLoop([keptChanges] { return tablesOf(keptChanges); }));
  _SnapshotWrites writes = co_await tk::offLoop(
      [&] { return _buildSnapshotWrites(tx, keptChanges, studySets, positions); });

  // The refused indexes count from the start of keptChanges, the same span that was given to the
  // builder.
  for (const size_t index : writes.refused) _logRefused(keptChanges[index], tx.studySetId);
  result.rejectedCount = int(writes.refused.size());
  result.rebasedCount = writes.rebasedCount;
  result.appliedCount = writes.appliedCount;
  // Changes that only touched the state rows leave the set unmarked; at least one row statement is
  // needed.
  if (!writes.groups.empty()) result.changedStudySetIds.insert(tx.studySetId);
  QStringList tableGroups;
  for (auto& [type, statements] : writes.groups) {
    // The size has to be read before the statements are moved into the batch. The joined text
    // looks like StudySet:1|StudyDocument:40.
    tableGroups << QStringLiteral("%1:%2").arg(type).arg(statements.size());
    co_await tx.txn.batch(std::move(statements));
  }
  // States follow the rows they describe, and an empty batch is not sent.
  if (!writes.states.empty()) co_await tx.txn.batch(std::move(writes.states));
  if (replaceMissing) {
    result.deletedMissingCount = co_await _deleteRowsMissingFromSnapshotAsync(tx, changes);
    if (result.deletedMissingCount > 0) result.changedStudySetIds.insert(tx.studySetId);
  }
  result.tableGroups = tableGroups.isEmpty() ? QStringLiteral("-") : tableGroups.join(QLatin1Char('|'));
  // This can be less than the number of state statements: five inserts and two rebased pending
  // changes, all with positive revisions, queue nine statements but count seven.
  result.stateRows = writes.revisionCount;
  // Freeing a whole snapshot's payloads at once, and the heap tidying that
  // follows, would stall the loop.
  co_await tk::offLoop([spent = std::move(changes)] {});
  co_return result;
}

// Sorts each change into refused, rebased, unchanged or written without touching the database,
// which lets it run off the loop. It reads tx and the loaded maps, so these must stay unaltered
// until it returns.
SyncRemoteApplyService::_SnapshotWrites SyncRemoteApplyService::_buildSnapshotWrites(
    const Transaction& tx, std::span<const PulledSyncChange> changes, const QHash<QString, tk::Json>& studySets,
    const QHash<QString, tk::Json>& positions) {
  _SnapshotWrites writes;
  for (size_t index = 0; index < changes.size(); ++index) {
    const PulledSyncChange& change = changes[index];
    Prepared prepared;
    if (change.studySetId != tx.studySetId) {
      prepared.applied = Applied::refused;
    } else if (tx.pendingObjects.contains(_syncObjectRevisionKey(change.studySetId, change.objectType, change.objectId))) {
      // An object with a pending local change keeps its local row: _prepareUpsert is not called,
      // and only state statements are queued, the rebase before the revision.
      prepared.applied = Applied::rebased;
      if (change.revision > 0) writes.states.push_back(_rebaseStatement(change));
    } else {
      const auto set = studySets.constFind(change.objectId);
      const auto position = positions.constFind(_studyDocumentKey(change.studySetId, change.objectId));
      // The existing set row or document position is handed over so that the new row can be
      // prepared with regard to it; nullopt means that none was found.
      prepared = _prepareUpsert(tx, change,
                                change.objectType == QLatin1String("StudySet") && set != studySets.constEnd()
                                    ? std::optional(*set)
                                    : std::nullopt,
                                position != positions.constEnd() ? std::optional(*position) : std::nullopt);
    }
    if (prepared.applied == Applied::refused) writes.refused.push_back(index);
    // Neither outcome writes a row or records a revision. A refused change is reported through its
    // index, while one marked no enters none of the counts.
    if (prepared.applied == Applied::no || prepared.applied == Applied::refused) continue;
    if (prepared.applied == Applied::rebased) ++writes.rebasedCount;
    if (prepared.table) {
      const QString& table = prepared.table->table;
      // Groups stand in the order in which their types first appear. Changes of types A, B, A give
      // two statements for A and then one for B, so order is kept within a type but not across
      // types.
      auto group = std::find_if(writes.groups.begin(), writes.groups.end(),
                                [&change](const auto& entry) { return entry.first == change.objectType; });
      if (group == writes.groups.end()) group = writes.groups.insert(group, {change.objectType, {}});
      group->second.push_back(_insertStatement(tx.columns.value(table), table, std::move(prepared.row)));
    }
    // A change without a positive revision still counts as applied but leaves no state behind.
    // Rebased changes pass through here too.
    if (change.revision > 0) {
      writes.states.push_back(_revisionStatement(change));
      ++writes.revisionCount;
    }
    ++writes.appliedCount;
  }
  return writes;
}

// Fills the cache from lower-case column name to the table's own spelling, querying each table
// once per transaction. The list is taken by value so that it outlives the suspensions.
QCoro::Task<void> SyncRemoteApplyService::_loadColumnsAsync(Transaction& tx, QStringList tables) {
  for (const QString& table : tables) {
    if (tx.columns.contains(table)) continue;
    QHash<QString, QString> columns;
    for (const QString& column : co_await DatabaseTableInfo::columnsAsync(tx.txn, table)) columns.insert(column.toLower(), column);
    tx.columns.insert(table, columns);
  }
}

tk::SqlStatement SyncRemoteApplyService::_insertStatement(const QHash<QString, QString>& columns, const QString& table,
                                                          tk::Json row) {
  QStringList names, marks;
  QSet<QString> written;
  tk::SqlArgs args;
  // Keys match columns regardless of case. Keys without a column are dropped, and of two keys that
  // differ only in case the first one met wins, since a column may be named only once. Names,
  // marks and arguments grow together, which keeps each value at its placeholder.
  for (auto it = row.begin(); it != row.end(); ++it) {
    const auto column = columns.constFind(QString::fromStdString(it.key()).toLower());
    if (column == columns.constEnd() || written.contains(*column)) continue;
    written.insert(*column);
    names << DatabaseSchema::quoted(*column);
    marks << QStringLiteral("?");
    args.push_back(std::move(it.value()));
  }
  // In SQLite, REPLACE removes the conflicting row and inserts a new one, so columns left out get
  // their defaults instead of their old values. Whatever is to survive must already be in the row.
  return {QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
              .arg(DatabaseSchema::quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
          std::move(args)};
}

QCoro::Task<QHash<QString, tk::Json>> SyncRemoteApplyService::_loadExistingStudySetRowsAsync(
    tk::SqlExecutor& txn, std::span<const PulledSyncChange> changes) {
  QStringList ids;
  for (const auto& change : changes) {
    // Each id is asked for once, even if the snapshot names a set repeatedly.
    if (change.objectType == QLatin1String("StudySet") && !ids.contains(change.objectId)) ids << change.objectId;
  }
  QHash<QString, tk::Json> rows;
  // Without ids the loop does not run and no query is sent.
  for (qsizetype start = 0; start < ids.size(); start += kIdChunk) {
    const QStringList chunk = ids.mid(start, kIdChunk);
    tk::SqlArgs args;
    for (const QString& id : chunk) args.push_back(snapshotText(id));
    const auto found = co_await txn.query(
        QStringLiteral("SELECT * FROM StudySets WHERE id IN (%1)").arg(snapshotPlaceholders(chunk.size())), std::move(args));
    for (const auto& row : found) rows.insert(sync_wire_reading::textAt(row, "id"), row);
  }
  co_return rows;
}

QCoro::Task<QHash<QString, tk::Json>> SyncRemoteApplyService::_loadExistingStudyDocumentPositionsAsync(
    tk::SqlExecutor& txn, std::span<const PulledSyncChange> changes) {
  // Names are grouped by set because each query fixes a single studysetId.
  std::map<QString, QStringList> namesBySet;
  for (const auto& change : changes) {
    if (change.objectType == QLatin1String("StudyDocument")) namesBySet[change.studySetId] << change.objectId;
  }
  QHash<QString, tk::Json> positions;
  for (const auto& [studySetId, names] : namesBySet) {
    // One place is left for the set's id, so a full chunk binds 1 + 899 = 900 values.
    for (qsizetype start = 0; start < names.size(); start += kIdChunk - 1) {
      const QStringList chunk = names.mid(start, kIdChunk - 1);
      tk::SqlArgs args{snapshotText(studySetId)};
      for (const QString& name : chunk) args.push_back(snapshotText(name));
      const auto found = co_await txn.query(
          QStringLiteral("SELECT studysetId, filePathName, position FROM StudyDocuments "
                         "WHERE studysetId = ? AND filePathName IN (%1)")
              .arg(snapshotPlaceholders(chunk.size())),
          std::move(args));
      for (const auto& row : found) {
        // A document whose position is null still gets an entry, which sets it apart from a
        // document without a row.
        positions.insert(_studyDocumentKey(sync_wire_reading::textAt(row, "studysetId"),
                                           sync_wire_reading::textAt(row, "filePathName")),
                         sync_wire_reading::memberOrNull(row, "position"));
      }
    }
  }
  co_return positions;
}

// Compares each type's local rows with the snapshot and deletes those found in neither the
// snapshot nor the pending objects, together with their states. An empty snapshot therefore clears
// all but the pending rows of the types handled here.
QCoro::Task<int> SyncRemoteApplyService::_deleteRowsMissingFromSnapshotAsync(
    Transaction& tx, const std::vector<PulledSyncChange>& changes) {
  int deleted = 0;
  for (const QString& type : SyncObjectTable::objectTypes()) {
    // The table is used without a null check, so every name from objectTypes() must resolve here.
    const SyncObjectTable* table = SyncObjectTable::of(type);
    // The set's own row is left in place even when the snapshot does not carry it.
    if (table->table == QLatin1String("StudySets")) continue;
    auto rows = co_await tx.txn.query(QStringLiteral("SELECT %1 AS rowId FROM %2 WHERE %3")
                                                .arg(DatabaseSchema::quoted(table->idColumn),
                                                     DatabaseSchema::quoted(table->table), table->studySetCondition()),
                                            {snapshotText(tx.studySetId)});
    // The set's rows and the snapshot's ids are as many as its objects:
    // they are made, compared and freed away from the loop.
    const QStringList missing = co_await tk::offLoop([&tx, &changes, &type, rows = std::move(rows)] {
      const QSet<QString> live = liveRowIds(changes, type);
      QStringList missing;
      for (const tk::Json& row : rows) {
        const QString rowId = sync_wire_reading::textAt(row, "rowId");
        const QString objectId = objectIdOfRow(tx.studySetId, type, rowId);
        // A pending entry may be keyed by either form of the id, so both are tried: for canvas row
        // c in set s1, s1::c and c. A match keeps the row.
        const bool pending = tx.pendingObjects.contains(_syncObjectRevisionKey(tx.studySetId, type, objectId)) ||
                             tx.pendingObjects.contains(_syncObjectRevisionKey(tx.studySetId, type, rowId));
        if (!live.contains(rowId) && !pending) missing << rowId;
      }
      return missing;
    });
    for (qsizetype start = 0; start < missing.size(); start += kIdChunk - 1) {
      const QStringList chunk = missing.mid(start, kIdChunk - 1);
      // Two lists are needed because the object's table is keyed by row id but SyncObjectStates by
      // object id.
      tk::SqlArgs rowArgs, stateArgs{snapshotText(tx.studySetId), snapshotText(type)};
      for (const QString& rowId : chunk) {
        rowArgs.push_back(snapshotText(rowId));
        stateArgs.push_back(snapshotText(objectIdOfRow(tx.studySetId, type, rowId)));
      }
      // The set's id is bound last because the set condition follows the IN list in this DELETE.
      rowArgs.push_back(snapshotText(tx.studySetId));
      co_await tx.txn.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3) AND %4")
                                  .arg(DatabaseSchema::quoted(table->table), DatabaseSchema::quoted(table->idColumn),
                                       snapshotPlaceholders(chunk.size()), table->studySetCondition()),
                              std::move(rowArgs));
      // The state goes with its row; otherwise a revision would stay on record for an object that
      // no longer exists locally.
      co_await tx.txn.execute(
          QStringLiteral("DELETE FROM SyncObjectStates WHERE studySetId = ? AND objectType = ? AND objectId IN (%1)")
              .arg(snapshotPlaceholders(chunk.size())),
          std::move(stateArgs));
    }
    // Counts the ids chosen for deletion, not a figure reported by the database.
    deleted += int(missing.size());
  }
  if (deleted > 0) {
    qDebug().noquote() << QStringLiteral("[SyncApply] studySetId=%1, stage=delete_missing, elapsedMs=0, status=success, "
                                         "deletedCount=%2")
                              .arg(tx.studySetId)
                              .arg(deleted);
  }
  co_return deleted;
}
