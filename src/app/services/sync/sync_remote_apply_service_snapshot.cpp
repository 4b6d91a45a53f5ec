#include "services/sync/sync_remote_apply_service.h"

#include "database/database_schema.h"
#include "services/sync/sync_object_tables.h"
#include "services/sync/sync_protocol.h"
#include "services/sync/sync_wire_reading.h"
#include "toolkit/async/loop_slice.h"

#include <QDebug>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

namespace {

constexpr int kIdChunk = 900;

std::string snapshotText(const QString& value) { return value.toStdString(); }

QString snapshotPlaceholders(qsizetype count) {
  QStringList list;
  for (qsizetype i = 0; i < count; ++i) list << QStringLiteral("?");
  return list.join(QLatin1Char(','));
}

// The object id under which a row travels.
QString objectIdOfRow(const QString& studySetId, const QString& objectType, const QString& rowId) {
  return objectType == QLatin1String("InfiniteCanvasConfig") && !rowId.contains(QLatin1String("::"))
             ? studySetId + QStringLiteral("::") + rowId
             : rowId;
}

// Moves the changes to keep to the front in their order and the others
// behind them, and tells how many are kept. A whole snapshot passes here:
// moved, not copied, with the event loop turning in between.
template <typename Keep>
QCoro::Task<size_t> keptToFrontAsync(std::vector<PulledSyncChange>& changes, Keep keep) {
  std::vector<PulledSyncChange> kept, others;
  kept.reserve(changes.size());
  tk::LoopSlice slice;
  for (auto& change : changes) {
    co_await slice.turn();
    (keep(change) ? kept : others).push_back(std::move(change));
  }
  const size_t keptCount = kept.size();
  std::move(others.begin(), others.end(), std::back_inserter(kept));
  changes = std::move(kept);
  co_return keptCount;
}

}  // namespace

bool SyncRemoteApplyService::_isSnapshotSupportedObjectType(const QString& objectType) {
  return _isLocallyIgnoredSnapshotObjectType(objectType) || SyncObjectTable::of(objectType) != nullptr;
}

QString SyncRemoteApplyService::_studyDocumentKey(const QString& studySetId, const QString& filePathName) {
  return studySetId + QLatin1Char('\n') + filePathName;
}

QCoro::Task<SyncRemoteApplyService::_RemoteApplyResult> SyncRemoteApplyService::_applySnapshotChangesAsync(
    Transaction& tx, std::vector<PulledSyncChange> changes, bool replaceMissing) {
  tk::LoopSlice slice;
  bool hasDelete = false;
  bool unsupported = false;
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
  // The deletion of what the snapshot lacks still sees every change.
  const size_t keptCount = co_await keptToFrontAsync(
      changes, [&tx](const PulledSyncChange& change) { return !_hasAppliedObjectRevision(tx, change); });
  result.skippedCount = int(changes.size() - keptCount);
  const std::span<const PulledSyncChange> keptChanges(changes.data(), keptCount);
  const QHash<QString, tk::Json> studySets = co_await _loadExistingStudySetRowsAsync(tx.txn, keptChanges);
  const QHash<QString, tk::Json> positions = co_await _loadExistingStudyDocumentPositionsAsync(tx.txn, keptChanges);

  QStringList groupOrder;
  QHash<QString, std::vector<tk::SqlStatement>> groups;
  std::vector<tk::SqlStatement> states;
  for (const PulledSyncChange& change : keptChanges) {
    co_await slice.turn();
    Prepared prepared;
    if (change.studySetId != tx.studySetId) {
      prepared.applied = Applied::refused;
    } else if (tx.pendingObjects.contains(_syncObjectRevisionKey(change.studySetId, change.objectType, change.objectId))) {
      prepared.applied = Applied::rebased;
      if (change.revision > 0) states.push_back(_rebaseStatement(change));
    } else {
      const auto set = studySets.constFind(change.objectId);
      const auto position = positions.constFind(_studyDocumentKey(change.studySetId, change.objectId));
      prepared = _prepareUpsert(tx, change,
                                change.objectType == QLatin1String("StudySet") && set != studySets.constEnd()
                                    ? std::optional(*set)
                                    : std::nullopt,
                                position != positions.constEnd() ? std::optional(*position) : std::nullopt);
    }
    if (prepared.applied == Applied::refused) {
      ++result.rejectedCount;
      _logRefused(change, tx.studySetId);
    }
    if (prepared.applied == Applied::no || prepared.applied == Applied::refused) continue;
    if (prepared.applied == Applied::rebased) ++result.rebasedCount;
    if (prepared.table) {
      if (!groups.contains(change.objectType)) groupOrder << change.objectType;
      groups[change.objectType].push_back(co_await _insertStatementAsync(tx, prepared.table->table, prepared.row));
      result.changedStudySetIds.insert(change.studySetId);
    }
    if (change.revision > 0) states.push_back(_revisionStatement(change));
    ++result.appliedCount;
  }

  QStringList tableGroups;
  for (const QString& type : groupOrder) {
    tableGroups << QStringLiteral("%1:%2").arg(type).arg(groups[type].size());
    co_await tx.txn.batch(std::move(groups[type]));
  }
  const int stateRows = int(std::count_if(states.begin(), states.end(), [](const auto& statement) {
    return statement.sql.startsWith(QLatin1String("INSERT"));
  }));
  if (!states.empty()) co_await tx.txn.batch(std::move(states));
  if (replaceMissing) {
    result.deletedMissingCount = co_await _deleteRowsMissingFromSnapshotAsync(tx, changes);
    if (result.deletedMissingCount > 0) result.changedStudySetIds.insert(tx.studySetId);
  }
  result.tableGroups = tableGroups.isEmpty() ? QStringLiteral("-") : tableGroups.join(QLatin1Char('|'));
  result.stateRows = stateRows;
  co_return result;
}

QCoro::Task<QHash<QString, tk::Json>> SyncRemoteApplyService::_loadExistingStudySetRowsAsync(
    tk::SqlExecutor& txn, std::span<const PulledSyncChange> changes) {
  QStringList ids;
  for (const auto& change : changes) {
    if (change.objectType == QLatin1String("StudySet") && !ids.contains(change.objectId)) ids << change.objectId;
  }
  QHash<QString, tk::Json> rows;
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
  std::map<QString, QStringList> namesBySet;
  for (const auto& change : changes) {
    if (change.objectType == QLatin1String("StudyDocument")) namesBySet[change.studySetId] << change.objectId;
  }
  QHash<QString, tk::Json> positions;
  for (const auto& [studySetId, names] : namesBySet) {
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
        positions.insert(_studyDocumentKey(sync_wire_reading::textAt(row, "studysetId"),
                                           sync_wire_reading::textAt(row, "filePathName")),
                         sync_wire_reading::memberOrNull(row, "position"));
      }
    }
  }
  co_return positions;
}

QCoro::Task<int> SyncRemoteApplyService::_deleteRowsMissingFromSnapshotAsync(
    Transaction& tx, const std::vector<PulledSyncChange>& changes) {
  tk::LoopSlice slice;
  QHash<QString, QSet<QString>> live;
  for (const auto& change : changes) {
    co_await slice.turn();
    live[change.objectType].insert(SyncObjectTable::rowIdOf(change.objectType, change.objectId));
  }
  int deleted = 0;
  for (const QString& type : SyncObjectTable::objectTypes()) {
    const SyncObjectTable* table = SyncObjectTable::of(type);
    if (table->table == QLatin1String("StudySets")) continue;
    const auto rows = co_await tx.txn.query(QStringLiteral("SELECT %1 AS rowId FROM %2 WHERE %3")
                                                .arg(DatabaseSchema::quoted(table->idColumn),
                                                     DatabaseSchema::quoted(table->table), table->studySetCondition()),
                                            {snapshotText(tx.studySetId)});
    QStringList missing;
    for (const tk::Json& row : rows) {
      co_await slice.turn();
      const QString rowId = sync_wire_reading::textAt(row, "rowId");
      const QString objectId = objectIdOfRow(tx.studySetId, type, rowId);
      const bool pending = tx.pendingObjects.contains(_syncObjectRevisionKey(tx.studySetId, type, objectId)) ||
                           tx.pendingObjects.contains(_syncObjectRevisionKey(tx.studySetId, type, rowId));
      if (!live.value(type).contains(rowId) && !pending) missing << rowId;
    }
    for (qsizetype start = 0; start < missing.size(); start += kIdChunk - 1) {
      const QStringList chunk = missing.mid(start, kIdChunk - 1);
      tk::SqlArgs rowArgs, stateArgs{snapshotText(tx.studySetId), snapshotText(type)};
      for (const QString& rowId : chunk) {
        rowArgs.push_back(snapshotText(rowId));
        stateArgs.push_back(snapshotText(objectIdOfRow(tx.studySetId, type, rowId)));
      }
      rowArgs.push_back(snapshotText(tx.studySetId));
      co_await tx.txn.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3) AND %4")
                                  .arg(DatabaseSchema::quoted(table->table), DatabaseSchema::quoted(table->idColumn),
                                       snapshotPlaceholders(chunk.size()), table->studySetCondition()),
                              std::move(rowArgs));
      co_await tx.txn.execute(
          QStringLiteral("DELETE FROM SyncObjectStates WHERE studySetId = ? AND objectType = ? AND objectId IN (%1)")
              .arg(snapshotPlaceholders(chunk.size())),
          std::move(stateArgs));
    }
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
