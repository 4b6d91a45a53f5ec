#include "services/sync/study_set_sync_service.h"

#include "database/db_helper.h"
#include "services/sync/sync_failure_formatter.h"
#include "services/sync/sync_object_tables.h"
#include "services/sync/sync_protocol.h"
#include "services/sync/sync_wire_reading.h"
#include "toolkit/async/outcome.h"
#include "utils/file_system_error.h"
#include "utils/stack_trace.h"
#include "utils/state_error.h"
#include "utils/study_set_file_path_resolver.h"

#include <QDebug>
#include <QUuid>

namespace {

const QStringList kSyncFailureSwitchOffTexts = {QStringLiteral("云端学习集不存在"),
                                                QStringLiteral("当前设备未开启该学习集同步")};

// The payload keys that hold file paths, by object type.
QStringList pathKeysOf(const QString& objectType, const tk::Json& payload) {
  if (objectType == QLatin1String("StudySet")) return {"coverPath"};
  if (objectType == QLatin1String("StudyDocument")) return {"filePathName", "coverPathName"};
  if (objectType == QLatin1String("ExPage")) return {"picturePath"};
  if (objectType == QLatin1String("DocCardContent")) return {"extractPicture"};
  const bool pictureData = objectType == QLatin1String("TextOrPictureInfo") || objectType == QLatin1String("ReviewObject");
  if (pictureData && payload.contains("type") && payload["type"].is_number_integer() && payload["type"].get<qint64>() == 1) {
    return {"data"};
  }
  return {};
}

bool isAbsoluteAnywhere(const QString& path) {
  return PathSegments::parse(path, PathSegments::platformStyle()).isAbsolute() ||
         PathSegments::parse(path, PathSegments::Style::windows).isAbsolute();
}

QString errorText(std::exception_ptr error) { return StackTrace::message(error); }

bool isFileSystemError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const FileSystemError&) {
    return true;
  } catch (...) {
    return false;
  }
}

SyncFailureInfo formatFailure(std::exception_ptr error, const QString& fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& known) {
    return SyncFailureFormatter::fromError(known, fallback);
  } catch (...) {
    return SyncFailureFormatter::fromError(std::runtime_error("unknown error"), fallback);
  }
}

}  // namespace

std::shared_ptr<StudySetSyncService> StudySetSyncService::shared() {
  static const std::shared_ptr<StudySetSyncService> service(new StudySetSyncService);
  return service;
}

QCoro::Task<SyncStudySetSetting> StudySetSyncService::getSettingAsync(QString studySetId) {
  co_return co_await _store.getSettingAsync(studySetId);
}

QCoro::Task<void> StudySetSyncService::markStudySetPendingAsync(QString studySetId) {
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  if (!setting.syncEnabled || setting.syncPaused || setting.lastSyncStatus == StudySetSyncStatus::pending ||
      _isInitialSnapshotIncomplete(setting)) {
    co_return;
  }
  co_await _writeStatusAsync({studySetId, _currentGeneration(studySetId),
                              {.status = StudySetSyncStatus::pending, .replaceErrors = false}});
}

qint64 StudySetSyncService::_beginExclusiveSyncReset(const QString& studySetId) {
  _cancelAutoFlush(studySetId);
  _resetFlushBackoff(studySetId);
  _endInitialSnapshotEnqueue(studySetId);
  _generations[studySetId] = _currentGeneration(studySetId) + 1;
  return _generations[studySetId];
}

QCoro::Task<bool> StudySetSyncService::_writeStatusAsync(StatusWrite write) {
  if (write.generation != _currentGeneration(write.studySetId)) co_return false;
  const bool changed = co_await _store.saveSyncStatusAsync(write.studySetId, write.change);
  if (changed) _notifyStudySetStatusChanged(write.studySetId);
  co_return changed;
}

QCoro::Task<void> StudySetSyncService::_saveSyncFailedStateAsync(QString studySetId, std::exception_ptr error,
                                                                 QString code) {
  const bool fileSystem = isFileSystemError(error);
  SyncFailureInfo failure =
      formatFailure(error, fileSystem ? QStringLiteral("同步资源快照失败：文件不存在") : QStringLiteral("同步失败，请稍后重试"));
  if (!code.isEmpty()) failure.code = code;
  if (fileSystem) {
    qDebug().noquote() << QStringLiteral("[SyncFailedStateFileSystem] studySetId=%1, status=failed, reason=%2, code=%3, detail=%4")
                              .arg(studySetId, failure.message, failure.code, failure.detail.value_or(QString()));
  }
  bool switchOff = false;
  for (const QString& text : kSyncFailureSwitchOffTexts) switchOff = switchOff || failure.message.contains(text);
  co_await _writeStatusAsync({studySetId, _currentGeneration(studySetId),
                              {.status = StudySetSyncStatus::failed, .failure = failure, .disableSync = switchOff}});
}

QCoro::Task<void> StudySetSyncService::enqueueObjectChangeAsync(QString objectId, QString objectType, QString operation,
                                                                QString payloadJson, QString studySetId,
                                                                bool scheduleFlush) {
  const auto self = shared();
  const qint64 generation = _currentGeneration(studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  if (!setting.syncEnabled || setting.syncPaused) co_return;
  auto outcome = co_await tk::awaitOutcome(
      _journalChangeAsync(objectId, objectType, operation, payloadJson, studySetId, scheduleFlush, generation));
  if (outcome) co_return;
  qWarning().noquote() << QStringLiteral("同步变更写入待同步队列失败：%1/%2，%3")
                              .arg(objectType, objectId, errorText(outcome.error()));
  co_await _saveSyncFailedStateAsync(studySetId, outcome.error());
}

QCoro::Task<void> StudySetSyncService::_journalChangeAsync(QString objectId, QString objectType, QString operation,
                                                           QString payloadJson, QString studySetId, bool scheduleFlush,
                                                           qint64 generation) {
  const QString sanitized = co_await _sanitizePayloadForSync(studySetId, objectType, payloadJson);
  const std::optional<SyncPendingChange> existing =
      co_await _store.findPendingChangeByObjectAsync(objectId, objectType, studySetId);
  const bool inFlight = existing && _isPendingChangeInFlight(studySetId, existing->id);
  const qint64 storedRevision = co_await _store.getObjectRevisionAsync(objectId, objectType, studySetId);
  const bool upsert = operation == QLatin1String("upsert");
  if (upsert && !co_await _isLocalSyncObjectPresentAsync(studySetId, objectType, objectId)) co_return;

  const tk::Json payload = _decodePayload(sanitized);
  const std::optional<StagedFiles> reused =
      co_await _tryReuseBlobRefsForLightweightUpdateAsync(existing, objectType, operation, payload, studySetId);
  StagedFiles files;
  if (reused) files = *reused;
  else files.stagedRefs = co_await _stageLocalFileRefsAsync(objectId, objectType, operation, payload, studySetId);
  const bool transferred =
      existing && reused && _sameStagedRefs(reused->stagedRefs, SyncStagedRef::listFromJson(existing->stagedRefsJson));

  // A disable or pause made while the files were hashed and copied wins:
  // no entry is left for a set that no longer syncs.
  const SyncStudySetSetting current = co_await _store.getSettingAsync(studySetId);
  if (!current.syncEnabled || current.syncPaused || generation != _currentGeneration(studySetId)) {
    if (!transferred) co_await _store.releaseStagedRefsAsync(files.stagedRefs);
    co_return;
  }
  if (existing) {
    const auto existingRefs = SyncStagedRef::listFromJson(existing->stagedRefsJson);
    if (transferred && inFlight) co_await _store.retainStagedRefsAsync(existingRefs);
    co_await _store.deletePendingChangeAsync(existing->id);
    if (!inFlight && !transferred) co_await _store.releaseStagedRefsAsync(existingRefs);
  }
  SyncPendingChange change;
  change.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  change.studySetId = studySetId;
  change.objectType = objectType;
  change.objectId = objectId;
  change.operation = operation;
  change.baseRevision = _resolvePendingBaseRevision(existing, inFlight, storedRevision);
  change.requiredSyncProtocolVersion = 1;
  change.payloadSchemaVersion = payloadSchemaVersionForObjectType(objectType);
  change.payloadJson = sanitized;
  change.blobRefs = files.blobRefs;
  change.stagedRefsJson = SyncStagedRef::listToJson(files.stagedRefs);
  change.createdAt = QDateTime::currentDateTime();
  co_await _store.enqueuePendingChangeAsync(change);

  if (!_isInitialSnapshotIncomplete(current)) {
    co_await _writeStatusAsync({studySetId, generation, {.status = StudySetSyncStatus::pending, .replaceErrors = false}});
  }
  if (scheduleFlush) _scheduleAutoFlush(studySetId);
}

bool StudySetSyncService::_isPendingChangeInFlight(const QString& studySetId, const QString& changeId) const {
  return _inFlightChangeIds.value(studySetId).contains(changeId);
}

qint64 StudySetSyncService::_resolvePendingBaseRevision(const std::optional<SyncPendingChange>& existing, bool inFlight,
                                                        qint64 storedRevision) {
  if (!existing) return storedRevision;
  if (inFlight && existing->baseRevision < storedRevision) return storedRevision;
  return existing->baseRevision;
}

QCoro::Task<bool> StudySetSyncService::_isLocalSyncObjectPresentAsync(QString studySetId, QString objectType,
                                                                      QString objectId) {
  // Review records and canvas configurations are journaled without a
  // presence check: a record has no study-set column of its own and a
  // configuration is written before its canvas row settles.
  const SyncObjectTable* presence = SyncObjectTable::of(objectType);
  if (!presence || objectType == QLatin1String("ReviewRecord") || objectType == QLatin1String("InfiniteCanvasConfig")) {
    co_return true;
  }
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT 1 AS present FROM %1 WHERE %2 AND %3 = ? LIMIT 1")
          .arg(presence->table, presence->studySetCondition(), presence->idColumn),
      {studySetId.toStdString(), SyncObjectTable::rowIdOf(objectType, objectId).toStdString()});
  co_return !rows.empty();
}

QCoro::Task<std::optional<QString>> StudySetSyncService::_resolveStudySetDirAsync(QString studySetId, tk::Json payload) {
  const QString fromPayload = sync_wire_reading::textAt(payload, "dir");
  if (!fromPayload.isEmpty()) co_return fromPayload;
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows =
      co_await database->query(QStringLiteral("SELECT dir FROM StudySets WHERE id = ? LIMIT 1"), {studySetId.toStdString()});
  const QString stored = rows.empty() ? QString() : sync_wire_reading::textAt(rows.front(), "dir");
  if (stored.isEmpty()) co_return std::nullopt;
  co_return stored;
}

// Paths travel relative to the set's folder; the folder itself and any
// path outside it never leave this machine.
QCoro::Task<QString> StudySetSyncService::_sanitizePayloadForSync(QString studySetId, QString objectType,
                                                                 QString payloadJson) {
  tk::Json payload = _decodePayload(payloadJson);
  if (payload.empty()) co_return payloadJson;
  if (objectType == QLatin1String("StudyDocument")) payload["position"] = "";
  const QStringList keys = pathKeysOf(objectType, payload);
  const std::optional<QString> directory =
      keys.isEmpty() ? std::nullopt : co_await _resolveStudySetDirAsync(studySetId, payload);
  for (const QString& key : keys) {
    const std::string name = key.toStdString();
    if (!payload.contains(name) || !payload[name].is_string()) continue;
    const QString value = QString::fromStdString(payload[name].get<std::string>());
    if (value.isEmpty()) continue;
    const QString relative = directory ? StudySetFilePathResolver::relativeForStorage(value, *directory) : value;
    if (isAbsoluteAnywhere(relative)) throw StateError(QStringLiteral("同步内容含学习集目录外的路径：") + key);
    payload[name] = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
  }
  payload.erase("dir");
  co_return QString::fromStdString(payload.dump());
}
