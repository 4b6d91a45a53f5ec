#include "services/sync/sync_local_store.h"

#include "database/db_helper.h"
#include "services/sync/sync_wire_reading.h"
#include "utils/file_system_error.h"

#include <QDateTime>
#include <QFile>

#include <map>
#include <tuple>

namespace {

using ObjectKey = std::tuple<QString, QString, QString>;

QString placeholders(qsizetype count) {
  QStringList marks;
  for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(QStringLiteral(", "));
}

tk::Json text(const QString& value) { return value.toStdString(); }

SyncStudySetSetting settingOf(const tk::Json& row) {
  SyncStudySetSetting setting;
  setting.studySetId = sync_wire_reading::textAt(row, "studySetId");
  setting.syncEnabled = sync_wire_reading::integerAt(row, "syncEnabled") == 1;
  setting.syncPaused = sync_wire_reading::integerAt(row, "syncPaused") == 1;
  setting.lastSyncStatus = studySetSyncStatusFromName(sync_wire_reading::textAt(row, "lastSyncStatus"));
  for (auto [key, field] : {std::pair{"lastSyncError", &SyncStudySetSetting::lastSyncError},
                            std::pair{"lastSyncErrorCode", &SyncStudySetSetting::lastSyncErrorCode},
                            std::pair{"lastSyncErrorDetail", &SyncStudySetSetting::lastSyncErrorDetail}}) {
    const auto it = row.find(key);
    if (it != row.end() && it->is_string()) setting.*field = QString::fromStdString(it->get<std::string>());
  }
  return setting;
}

tk::SqlStatement insertPendingChange(const SyncPendingChange& change) {
  const tk::Json row = change.toMap();
  QStringList columns;
  tk::SqlArgs args;
  for (const auto& [column, value] : row.items()) {
    columns << QString::fromStdString(column);
    args.push_back(value);
  }
  return {QStringLiteral("INSERT OR REPLACE INTO SyncPendingChanges (%1) VALUES (%2)")
              .arg(columns.join(QStringLiteral(", ")), placeholders(columns.size())),
          std::move(args)};
}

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
  co_await database->execute(
      QStringLiteral("ALTER TABLE SyncBlobCache ADD COLUMN studySetId TEXT NOT NULL DEFAULT ''"));
}

QCoro::Task<void> SyncLocalStore::purgeStudySetSyncStateAsync(QString studySetId) {
  co_await _deleteStudySetRowsAsync(studySetId, false);
}

QCoro::Task<void> SyncLocalStore::resetStudySetSyncArtifactsAsync(QString studySetId) {
  co_await _deleteStudySetRowsAsync(studySetId, true);
}

QCoro::Task<void> SyncLocalStore::_deleteStudySetRowsAsync(QString studySetId, bool keepSetting) {
  co_await _ensureBlobCacheStudySetColumnAsync();
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows staged = co_await database->query(
      QStringLiteral("SELECT DISTINCT stagedPath FROM SyncStagedResources WHERE studySetId = ? AND stagedPath != ''"),
      {text(studySetId)});
  std::vector<tk::SqlStatement> deletions;
  for (const QString& table : kStudySetTables) {
    if (keepSetting && table == QLatin1String("SyncStudySetSettings")) continue;
    deletions.push_back({QStringLiteral("DELETE FROM %1 WHERE studySetId = ?").arg(table), {text(studySetId)}});
  }
  co_await database->batch(std::move(deletions));
  for (const auto& row : staged) {
    const QString path = sync_wire_reading::textAt(row, "stagedPath");
    if (QFile::exists(path) && !QFile::remove(path)) throw FileSystemError(QStringLiteral("暂存文件无法删除"), path);
  }
}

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
    const SyncStudySetSetting setting = settingOf(row);
    settings.insert(setting.studySetId, setting);
  }
  co_return settings;
}

QCoro::Task<void> SyncLocalStore::enqueuePendingChangeAsync(SyncPendingChange change) {
  const tk::SqlStatement insert = insertPendingChange(change);
  const auto database = co_await DBHelper::instance().database();
  co_await database->execute(insert.sql, insert.args);
}

QCoro::Task<void> SyncLocalStore::enqueuePendingChangesAsync(std::vector<SyncPendingChange> changes) {
  if (changes.empty()) co_return;
  std::vector<tk::SqlStatement> inserts;
  for (const auto& change : changes) inserts.push_back(insertPendingChange(change));
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(inserts));
}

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
  co_return rows.empty() ? 0 : sync_wire_reading::integerAt(rows.front(), "count");
}

QCoro::Task<qint64> SyncLocalStore::getObjectRevisionAsync(QString objectId, QString objectType, QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT revision FROM SyncObjectStates WHERE studySetId = ? AND objectType = ? AND objectId = ?"),
      {text(studySetId), text(objectType), text(objectId)});
  co_return rows.empty() ? 0 : sync_wire_reading::integerAt(rows.front(), "revision");
}

QCoro::Task<void> SyncLocalStore::confirmAcceptedChangesAsync(std::vector<SyncPendingChange> pushed,
                                                              QHash<QString, AcceptedSyncChange> accepted) {
  QStringList ids;
  std::vector<ObjectKey> objects;
  std::map<ObjectKey, qint64> revisions;
  for (const auto& change : pushed) {
    const auto it = accepted.constFind(change.id);
    if (it == accepted.constEnd()) continue;
    ids << change.id;
    if (it->revision <= 0) continue;
    const ObjectKey key{change.studySetId, change.objectType, change.objectId};
    auto [slot, inserted] = revisions.try_emplace(key, it->revision);
    if (inserted) objects.push_back(key);
    else slot->second = std::max(slot->second, it->revision);
  }
  if (ids.isEmpty()) co_return;
  std::vector<tk::SqlStatement> statements;
  for (qsizetype start = 0; start < ids.size(); start += confirmChunk) {
    const QStringList chunk = ids.mid(start, confirmChunk);
    tk::SqlArgs args;
    for (const QString& id : chunk) args.push_back(text(id));
    statements.push_back(
        {QStringLiteral("DELETE FROM SyncPendingChanges WHERE id IN (%1)").arg(placeholders(chunk.size())), args});
  }
  for (const ObjectKey& key : objects) {
    const auto& [studySetId, objectType, objectId] = key;
    const qint64 revision = revisions.at(key);
    const tk::SqlArgs object = {text(studySetId), text(objectType), text(objectId)};
    statements.push_back({QStringLiteral("UPDATE SyncPendingChanges SET baseRevision = ?, lastError = NULL "
                                         "WHERE studySetId = ? AND objectType = ? AND objectId = ? AND baseRevision < ?"),
                          {revision, object[0], object[1], object[2], revision}});
    statements.push_back({QStringLiteral("UPDATE SyncObjectStates SET revision = ?, objectHash = NULL "
                                         "WHERE studySetId = ? AND objectType = ? AND objectId = ? AND revision < ?"),
                          {revision, object[0], object[1], object[2], revision}});
    statements.push_back({QStringLiteral("INSERT OR IGNORE INTO SyncObjectStates "
                                         "(studySetId, objectType, objectId, revision, objectHash) VALUES (?, ?, ?, ?, NULL)"),
                          {object[0], object[1], object[2], revision}});
  }
  const auto database = co_await DBHelper::instance().database();
  co_await database->batch(std::move(statements));
}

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
  const tk::SqlRows removed = co_await database->query(
      QStringLiteral("DELETE FROM SyncStagedResources WHERE snapshotId = ? AND refCount <= 1 RETURNING stagedPath"),
      {text(snapshotId)});
  if (!removed.empty()) co_return sync_wire_reading::textAt(removed.front(), "stagedPath");
  co_await database->execute(
      QStringLiteral("UPDATE SyncStagedResources SET refCount = refCount - 1, updatedAt = ? WHERE snapshotId = ?"),
      {QDateTime::currentMSecsSinceEpoch(), text(snapshotId)});
  co_return std::nullopt;
}
