/*
 * Prepares changes for the journal and records a set's sync status. A single change is decoded and
 * passed on as a run of one; a failure other than a locked database ends up on the set's setting.
 * Status writes carry the generation they were begun under and are dropped once a reset has raised
 * it. Payload cleaning makes file paths relative to the set's folder and refuses those that stay
 * absolute.
 */
#include "services/sync/study_set_sync_service.h"

#include "database/db_helper.h"
#include "services/sync/sync_failure_formatter.h"
#include "services/sync/sync_object_tables.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/outcome.h"
#include "utils/file_system_error.h"
#include "base/stack_trace.h"
#include "base/state_error.h"
#include "utils/study_set_file_path_resolver.h"

#include <QDebug>
#include <QUuid>

namespace {

// Matched as parts of the failure message; a failure containing either one also turns the set's
// sync off.
const QStringList kSyncFailureSwitchOffTexts = {QStringLiteral("云端学习集不存在"),
                                                QStringLiteral("当前设备未开启该学习集同步")};

// The payload keys that hold file paths, by object type.
QStringList pathKeysOf(const QString& objectType, const tk::Json& payload) {
  if (objectType == QLatin1String("StudySet")) return {"coverPath"};
  if (objectType == QLatin1String("StudyDocument")) return {"filePathName", "coverPathName"};
  if (objectType == QLatin1String("ExPage")) return {"picturePath"};
  if (objectType == QLatin1String("DocCardContent")) return {"extractPicture"};
  // For these two types "data" is a path only when "type" is the integer 1. With 2, or the string
  // "1", it is ordinary content and must not be rewritten.
  const bool pictureData = objectType == QLatin1String("TextOrPictureInfo") || objectType == QLatin1String("ReviewObject");
  if (pictureData && payload.contains("type") && payload["type"].is_number_integer() && payload["type"].get<qint64>() == 1) {
    return {"data"};
  }
  return {};
}

// Tested in Windows style on every platform, so that a stored path such as C:\a\b.png counts as
// absolute on Linux too.
bool isAbsoluteAnywhere(const QString& path) {
  return PathSegments::parse(path, PathSegments::platformStyle()).isAbsolute() ||
         PathSegments::parse(path, PathSegments::Style::windows).isAbsolute();
}

QString errorText(std::exception_ptr error) { return StackTrace::message(error); }

// The stored exception can only be told by type when thrown again. It must not be null.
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
    // The formatter takes a std::exception, so anything else thrown is replaced by a plain one.
    return SyncFailureFormatter::fromError(std::runtime_error("unknown error"), fallback);
  }
}

}  // namespace

std::shared_ptr<StudySetSyncService> StudySetSyncService::shared() {
  // Uses new because the constructor is private, which std::make_shared could not call. The static
  // is initialised once, even with several threads calling.
  static const std::shared_ptr<StudySetSyncService> service(new StudySetSyncService);
  return service;
}

QCoro::Task<SyncStudySetSetting> StudySetSyncService::getSettingAsync(QString studySetId) {
  co_return co_await _store.getSettingAsync(studySetId);
}

QCoro::Task<void> StudySetSyncService::markStudySetPendingAsync(QString studySetId) {
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  // A set already pending needs no second write, and a set with an incomplete snapshot keeps the
  // status that says so.
  if (!setting.syncEnabled || setting.syncPaused || setting.lastSyncStatus == StudySetSyncStatus::pending ||
      _isInitialSnapshotIncomplete(setting)) {
    co_return;
  }
  // The generation is read after the await, so a reset during the setting read does not void this
  // write.
  co_await _writeStatusAsync({studySetId, _currentGeneration(studySetId),
                              {.status = StudySetSyncStatus::pending, .replaceErrors = false}});
}

// Raising the number voids status writes begun earlier: after a reset from 0 to 1, a write
// carrying 0 is dropped in _writeStatusAsync. A set without an entry counts as generation 0.
qint64 StudySetSyncService::_beginExclusiveSyncReset(const QString& studySetId) {
  _cancelAutoFlush(studySetId);
  _resetFlushBackoff(studySetId);
  _endInitialSnapshotEnqueue(studySetId);
  _generations[studySetId] = _currentGeneration(studySetId) + 1;
  return _generations[studySetId];
}

QCoro::Task<bool> StudySetSyncService::_writeStatusAsync(StatusWrite write) {
  // Checked before the save starts; a reset during the save does not recall it.
  if (write.generation != _currentGeneration(write.studySetId)) co_return false;
  const bool changed = co_await _store.saveSyncStatusAsync(write.studySetId, write.change);
  // Announced only when the store reports a change, so repeating the same status stays silent.
  if (changed) _notifyStudySetStatusChanged(write.studySetId);
  co_return changed;
}

QCoro::Task<void> StudySetSyncService::_saveSyncFailedStateAsync(QString studySetId, std::exception_ptr error,
                                                                 QString code) {
  const bool fileSystem = isFileSystemError(error);
  SyncFailureInfo failure =
      formatFailure(error, fileSystem ? QStringLiteral("同步资源快照失败：文件不存在") : QStringLiteral("同步失败，请稍后重试"));
  // Set after formatting, so the caller's code wins over the one derived from the error.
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

// A run of one: its failures are recorded on the set's setting like those
// of a single change inside a run, and only a locked database, which is
// worth waiting out, reaches the caller.
QCoro::Task<void> StudySetSyncService::enqueueObjectChangeAsync(QString objectId, QString objectType, QString operation,
                                                                QString payloadJson, QString studySetId,
                                                                bool scheduleFlush) {
  // Holds the service across the awaits.
  const auto self = shared();
  std::vector<SyncObjectChange> run = {
      {objectId, objectType, operation, std::make_shared<const tk::Json>(_decodePayload(payloadJson)), studySetId}};
  auto outcome = co_await tk::awaitOutcome(enqueueObjectChangesAsync(std::move(run), scheduleFlush));
  if (outcome) co_return;
  const QString error = errorText(outcome.error());
  // Passed on so that DeferredSyncQueue can put the record back and wait. Other failures are
  // recorded below and the call ends normally, so the queue does not retry them.
  if (isDatabaseLockedError(error)) std::rethrow_exception(outcome.error());
  qWarning().noquote() << QStringLiteral("同步变更写入待同步队列失败：%1/%2，%3").arg(objectType, objectId, error);
  co_await _saveSyncFailedStateAsync(studySetId, outcome.error());
}

bool StudySetSyncService::_isPendingChangeInFlight(const QString& studySetId, const QString& changeId) const {
  // A set with nothing in flight yields an empty set, hence false.
  return _inFlightChangeIds.value(studySetId).contains(changeId);
}

// Picks the revision a change is based on. Without a pending row it is the stored one. With a
// pending row at 5 and 8 stored, the result is 8 if that row is in flight and 5 if it is not. The
// base of an in-flight row is raised, never lowered.
qint64 StudySetSyncService::_resolvePendingBaseRevision(const std::optional<SyncPendingChange>& existing, bool inFlight,
                                                        qint64 storedRevision) {
  if (!existing) return storedRevision;
  if (inFlight && existing->baseRevision < storedRevision) return storedRevision;
  return existing->baseRevision;
}

QCoro::Task<bool> StudySetSyncService::_isLocalSyncObjectPresentAsync(QString studySetId, QString objectType,
                                                                      QString objectId) {
  // Asks the set-based lookup with a single id, so one object and a whole run follow the same
  // rule.
  const QSet<QString> present = co_await _presentSyncObjectIdsAsync(studySetId, objectType, {objectId});
  co_return present.contains(objectId);
}

// The payload's own folder wins and saves the query. No row and an empty column both give no
// folder.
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

QCoro::Task<QString> StudySetSyncService::_sanitizePayloadForSync(QString studySetId, QString objectType,
                                                                 QString payloadJson) {
  tk::Json payload = _decodePayload(payloadJson);
  // An empty payload goes back as the text it came in, not encoded again.
  if (payload.empty()) co_return payloadJson;
  // The database is asked for the folder only when this payload has path keys. The empty object
  // passed along makes the lookup skip the payload's "dir", which _sanitizePayload prefers anyway.
  const std::optional<QString> stored = pathKeysOf(objectType, payload).isEmpty()
                                            ? std::nullopt
                                            : co_await _resolveStudySetDirAsync(studySetId, tk::Json::object());
  co_return QString::fromStdString(_sanitizePayload(objectType, std::move(payload), stored).dump());
}

// Paths travel relative to the set's folder; the folder itself and any
// path outside it never leave this machine.
tk::Json StudySetSyncService::_sanitizePayload(const QString& objectType, tk::Json payload,
                                               const std::optional<QString>& storedDirectory) {
  if (payload.empty()) return payload;
  // Blanked for every document, and added when missing, so a reading position does not travel.
  if (objectType == QLatin1String("StudyDocument")) payload["position"] = "";
  // Read before the loop and erased after it: the paths are resolved against this folder, which
  // itself must not be sent.
  const QString named = sync_wire_reading::textAt(payload, "dir");
  const std::optional<QString> directory = named.isEmpty() ? storedDirectory : std::optional(named);
  for (const QString& key : pathKeysOf(objectType, payload)) {
    const std::string name = key.toStdString();
    // A missing key or a null value stays as it is.
    if (!payload.contains(name) || !payload[name].is_string()) continue;
    const QString value = QString::fromStdString(payload[name].get<std::string>());
    if (value.isEmpty()) continue;
    // Without a known folder the value is kept unchanged: a relative path still passes, an
    // absolute one is refused by the next check.
    const QString relative = directory ? StudySetFilePathResolver::relativeForStorage(value, *directory) : value;
    // One such path raises an error for the whole payload, rather than sending it with the path
    // left out.
    if (isAbsoluteAnywhere(relative)) throw StateError(QStringLiteral("同步内容含学习集目录外的路径：") + key);
    // Stored with forward slashes, so img\a.png and img/a.png travel as the same text on every
    // platform.
    payload[name] = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
  }
  payload.erase("dir");
  return payload;
}
