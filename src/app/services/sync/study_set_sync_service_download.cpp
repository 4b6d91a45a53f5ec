/*
 * Brings a cloud study set down to this device and undoes the attempt when it fails or the process
 * dies midway. A download first writes a record of what it is about to create, then purges the
 * local sync state, writes the set's row, binds the device, fetches a snapshot and applies it. A
 * failure is caught, cleaned up and then rethrown to the caller. At a later start the settling
 * code reads the records left behind and runs the same cleanup for each set that had not reached
 * its synced state. Both ways rest on two separate facts noted before any change: whether the set
 * had a row, and whether its folder existed.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/http/api_request_exception.h"
#include "api/sync_api.h"
#include "database/database_schema.h"
#include "database/db_helper.h"
#include "database/repos/study_set_repos.h"
#include "import_export/study_set_package_tables.h"
#include "middlewares/local_storage.h"
#include "services/study_set_resource_migration_service.h"
#include "api/models/sync_log_tail.h"
#include "api/models/sync_protocol.h"
#include "services/sync/sync_remote_apply_service.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"
#include "base/state_error.h"
#include "utils/study_set_owners.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace {

QString downloadFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The apply writes the database in stages whose text names it; every other
// stage is the download of files.
bool isDatabaseWritingStage(const QString& stage) {
  // The match is made on the progress text that is also shown to the user. Rewording a stage in
  // the apply therefore changes which part of the progress bar it fills.
  return stage.contains(QStringLiteral("本地")) || stage.contains(QStringLiteral("数据库"));
}

double downloadFractionOfApply(double fraction, const QString& stage) {
  // Maps the apply's own 0 to 1 onto a part of the whole download. Files fill 0.28 to 0.74 and
  // database writes 0.74 to 0.90, so half of the files shows as 0.51 and half of the writes as
  // 0.82. The lower end equals the value reported just before the apply, and the upper end stays
  // below the 0.92 reported after it, so the bar does not jump back between these steps.
  return isDatabaseWritingStage(stage) ? 0.74 + 0.16 * fraction : 0.28 + 0.46 * fraction;
}

// The local row a download writes first; a trashed set comes back.
StudySet downloadShell(const std::optional<StudySet>& previous, const CloudStudySet& cloud, const QString& dir,
                       const QString& owner) {
  const QDateTime now = QDateTime::currentDateTime();
  if (previous) {
    return previous->copyWith(
        {.name = cloud.name, .dir = dir, .ownerAccountId = owner, .lastOpenTime = now, .clearTrashedAt = true});
  }
  // A new row takes the cloud's last update as its creation time, and the present moment only when
  // that time is not valid.
  return StudySet{.id = cloud.studySetId, .name = cloud.name, .dir = dir, .ownerAccountId = owner,
                  .creationTime = cloud.updatedAt.isValid() ? cloud.updatedAt : now, .lastOpenTime = now};
}

// The set's content rows: its own row, every package table (review records
// first, as they reach their set through the cards) and the outline and
// bookmarks, which a snapshot writes too.
std::vector<tk::SqlStatement> downloadedContentDeletions(const QString& studySetId) {
  // Each statement is given the id as its single bound argument, so a condition used here must
  // contain exactly one placeholder.
  const tk::SqlArgs id = {studySetId.toStdString()};
  const auto deletion = [&](const QString& table, const QString& condition) {
    return tk::SqlStatement{QStringLiteral("DELETE FROM %1 WHERE %2").arg(DatabaseSchema::quoted(table), condition), id};
  };
  const QString records = QStringLiteral("ReviewRecords");
  std::vector<tk::SqlStatement> statements = {
      deletion(records, StudySetPackageTables::studySetCondition(records)),
      deletion(QStringLiteral("StudySets"), QStringLiteral("\"id\" = ?")),
  };
  QStringList tables = StudySetPackageTables::all();
  // The review records already stand at the head of the list; left in here they would be deleted a
  // second time, after their cards are gone.
  tables.removeAll(records);
  tables << QStringLiteral("StudyDocumentOutlines") << QStringLiteral("StudyDocumentBookmarks");
  for (const QString& table : tables) statements.push_back(deletion(table, StudySetPackageTables::studySetCondition(table)));
  return statements;
}

}  // namespace

bool StudySetSyncService::_isObjectSchemaMapSupported(const std::vector<std::pair<QString, qint64>>& required) {
  for (const auto& [objectType, version] : required) {
    // An equal or lower requirement passes: with version 2 on this device, a required 2 is fine
    // and a required 3 refuses the whole set. An empty list is supported.
    if (version > payloadSchemaVersionForObjectType(objectType)) return false;
  }
  return true;
}

// The download calls this before it reads or changes anything local, so a set that needs a newer
// client leaves this device as it was.
void StudySetSyncService::_ensureCloudStudySetProtocolSupported(const CloudStudySet& cloud) {
  if (cloud.requiredSyncProtocolVersion > sync_protocol::clientSyncProtocolVersion ||
      !_isObjectSchemaMapSupported(cloud.requiredObjectSchemaVersions)) {
    throw ApiRequestException(
        QStringLiteral("该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步"), 1904);
  }
}

void StudySetSyncService::_logSyncDownload(const QString& deviceId, qint64 elapsedMs, const QString& stage,
                                           const QString& status, const QString& studySetId, const QString& extra,
                                           std::exception_ptr error) {
  // Stages logged before the device id is known, and those of the cleanup, pass an empty id, which
  // is printed as a dash.
  const QString head = QStringLiteral("[SyncDownload] studySetId=%1, deviceId=%2, stage=%3, elapsedMs=%4, status=%5")
                         .arg(studySetId, deviceId.isEmpty() ? QStringLiteral("-") : deviceId, stage)
                         .arg(elapsedMs)
                         .arg(status);
  const QString line = withSyncLogTail(head, extra, error);
  qDebug().noquote() << line;
  if (error) qDebug().noquote() << QStringLiteral("[SyncDownload] stackTrace") << StackTrace::current();
}

// Returns the local row once everything is applied, or throws after the cleanup has run. The
// checks at the top throw before anything is recorded, so they need no cleanup.
QCoro::Task<StudySet> StudySetSyncService::downloadCloudStudySetAsync(CloudStudySet cloud, ProgressCallback onProgress) {
  const auto self = shared();
  _ensureSignedIn();
  _ensureCloudStudySetProtocolSupported(cloud);
  const QString id = cloud.studySetId;
  // The id names a folder that may be deleted again: nothing but a UUID.
  if (!AppPaths::isStudySetId(id)) throw StateError(QStringLiteral("云端学习集的编号无效"));
  const QString owner = StudySetOwners::currentOwnerAccountId();
  StudySetRepos repos;
  const std::optional<StudySet> previous = co_await repos.getAsync(id);
  // Decides later what a cleanup does with the rows: a set that was not here before loses its
  // content, while one that was gets its former row back.
  const bool created = !previous.has_value();

  // The purge below drops the journal: while the set syncs, what this
  // device changed goes up first, or the download does not start. A paused
  // or disabled set pushes nothing, and its user asked for the cloud's.
  const SyncStudySetSetting current = co_await _store.getSettingAsync(id);
  // The conditions run from left to right, so the journal is read only for a set that is on and
  // unpaused, and a push starts only when the journal holds something. The download goes on after
  // a push only if that push reports true.
  if (current.syncEnabled && !current.syncPaused && !(co_await _store.getPendingChangesAsync(id, 1)).empty() &&
      !co_await flushPendingChangesAsync(id, true)) {
    throw StateError(QStringLiteral("本机还有未同步的修改，请等待同步完成后再重新下载"));
  }
  // A running pull of the set gives up at the new generation; until it
  // has, and while this download lasts, no pull writes the set.
  _beginExclusiveSyncReset(id);
  // Held until this coroutine ends, so a failed download is also cleaned up under the lock.
  const tk::AsyncMutex::Lock writing = co_await _cloudWriteGate[id].lock();
  co_await _waitExistingFlushAsync(id);

  QElapsedTimer overall;
  overall.start();
  // Empty until the binding stage fills it. The failure log further down reads the same variable,
  // so it shows the id only if the download got that far.
  QString deviceId;
  const QString folderPath = co_await AppPaths::studySetDirectoryPathAsync(id);
  // Has to be asked before any step that may create the folder, because the answer decides whether
  // the cleanup may delete it.
  const bool folderExisted = co_await tk::offLoop([folderPath] { return QFileInfo(folderPath).isDir(); });
  const std::optional<QString> createdDirectory = folderExisted ? std::nullopt : std::optional(folderPath);
  // Kept until the download ends, so that the next start can take back one
  // the process did not finish.
  co_await LocalStorage::saveUnfinishedCloudDownloadAsync(
      id, {{"createdByThisDownload", created},
           {"createdDirectory", !folderExisted},
           {"previous", previous ? previous->toMap() : tk::Json()}});
  _logSyncDownload(deviceId, 0, QStringLiteral("start"), QStringLiteral("start"), id);
  // The work runs inside an outcome because C++ does not allow co_await in a catch handler, and
  // the cleanup has to await. Capturing by reference works since the lambda is awaited right here,
  // while the locals it uses are still alive.
  auto downloaded = co_await tk::awaitOutcome([&]() -> QCoro::Task<StudySet> {
    QElapsedTimer stage;
    stage.start();
    _reportProgress(onProgress, QStringLiteral("正在准备下载云同步数据"), 0.02);
    co_await _store.purgeStudySetSyncStateAsync(id);
    // Calling restart returns the milliseconds of the stage just ended and starts the clock for
    // the next one.
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("purge_local_sync_state"), QStringLiteral("success"), id);

    const QString dir = co_await AppPaths::studySetDirectoryAsync(id);

    const StudySet shell = downloadShell(previous, cloud, dir, owner);
    if (previous) {
      co_await repos.updateAsync(shell);
    } else {
      auto database = co_await DBHelper::instance().database();
      co_await repos.insertAsync(shell, *database);
    }
    _logSyncDownload(deviceId, stage.restart(),
                     created ? QStringLiteral("insert_local_shell") : QStringLiteral("update_local_shell"),
                     QStringLiteral("success"), id,
                     QStringLiteral("createdByThisDownload=%1, studySetDir=%2").arg(downloadFlag(created), dir));

    _reportProgress(onProgress, QStringLiteral("正在建立本机同步关系"), 0.08);
    // Fetched inside the outcome, so a failure to get the id is cleaned up like any other.
    deviceId = co_await LocalStorage::ensureDeviceIdAsync();
    _logSyncDownload(deviceId, 0, QStringLiteral("enable_binding"), QStringLiteral("start"), id,
                     QStringLiteral("cloudSizeBytes=%1").arg(cloud.cloudSizeBytes));
    stage.restart();
    const CloudStudySet bound = co_await SyncApi::enableStudySetAsync(cloud.cloudSizeBytes, deviceId,
                                                                      QSysInfo::machineHostName(), cloud.name, id);
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("enable_binding"), QStringLiteral("success"), id,
                     QStringLiteral("cloudSizeBytes=%1, bindingStatus=%2")
                         .arg(cloud.cloudSizeBytes)
                         .arg(cloudStudySetBindingStatusName(bound.deviceBindingStatus)));
    co_await _store.saveCloudStudySetAsync(bound);
    const SyncStudySetSetting setting = _enabledSyncSetting(id);
    // Stored with the status syncing, not synced. If the process dies from here on, the next start
    // sees that status and takes the download for unfinished.
    co_await _store.saveSettingAsync(setting);

    _reportProgress(onProgress, QStringLiteral("正在获取云端学习集数据"), 0.18);
    _logSyncDownload(deviceId, 0, QStringLiteral("bootstrap"), QStringLiteral("start"), id);
    stage.restart();
    BootstrapStudySetResult snapshot = co_await SyncApi::bootstrapStudySetAsync(deviceId, id);
    // Counted now because the objects are moved into the apply below, and the text is still needed
    // for the log after it.
    const QString objectsCount = QStringLiteral("objectsCount=%1").arg(snapshot.objects.size());
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("bootstrap"), QStringLiteral("success"), id,
                     objectsCount + QStringLiteral(", latestSeq=%1, cloudDeleted=%2")
                                        .arg(snapshot.latestSeq)
                                        .arg(downloadFlag(snapshot.cloudDeleted)));
    if (snapshot.cloudDeleted) {
      co_await _markCloudDeletedAsync(setting, _currentGeneration(id));
      // The throw takes the same way as any other failure, so the shell row and a newly made
      // folder are removed too.
      throw StateError(QStringLiteral("该云端学习集已被删除，无法下载到本机"));
    }

    _reportProgress(onProgress, QStringLiteral("正在下载同步文件"), 0.28);
    _logSyncDownload(deviceId, 0, QStringLiteral("apply_remote_objects"), QStringLiteral("start"), id, objectsCount);
    stage.restart();
    co_await _remoteApply().applyChangesAsync(
        id, std::move(snapshot.objects),
        {.applyAsSnapshot = true,
         .context = SyncApplyContext{.studySetId = id, .dir = dir, .ownerAccountId = owner},
         .onProgress = [onProgress](double fraction, const QString& text) {
           _reportProgress(onProgress, text, downloadFractionOfApply(fraction, text));
         }});
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("apply_remote_objects"), QStringLiteral("success"), id,
                     objectsCount);

    _reportProgress(onProgress, QStringLiteral("正在保存同步状态"), 0.92);
    // Stored only after the apply has returned. If it were stored earlier and the apply then
    // failed, the set would claim to hold everything up to that number without having the objects.
    co_await _store.updateLastPulledSeqAsync(id, snapshot.latestSeq);
    co_await StudySetResourceMigrationService().migrateStudySetAsync(id);
    // Read again instead of reusing the setting built above, so that values stored in the meantime
    // are not overwritten with older ones.
    const SyncStudySetSetting saved = co_await _store.getSettingAsync(id);
    // From this save on, a killed process counts as a completed download when its record is
    // settled.
    co_await _saveSettingAndNotifyAsync(saved.copyWith(StudySetSyncStatus::synced, {.clearError = true}));
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("save_sync_state"), QStringLiteral("success"), id,
                     QStringLiteral("latestSeq=%1").arg(snapshot.latestSeq));

    _reportProgress(onProgress, QStringLiteral("正在刷新云同步空间"), 0.97);
    co_await refreshCloudStudySetsAsync();
    _logSyncDownload(deviceId, stage.restart(), QStringLiteral("refresh_cloud_list"), QStringLiteral("success"), id);

    _reportProgress(onProgress, QStringLiteral("云同步下载完成"), 1.0);
    _logSyncDownload(deviceId, overall.elapsed(), QStringLiteral("complete"), QStringLiteral("success"), id);
    // Hands back the row as the apply left it; the shell stands in only if the row can't be found.
    co_return (co_await repos.getAsync(id)).value_or(shell);
  }());
  if (!downloaded) {
    _logSyncDownload(deviceId, overall.elapsed(), QStringLiteral("failed"), QStringLiteral("failure"), id, {},
                     downloaded.error());
    // Errors of the cleanup are logged inside it and not thrown, so the error that reaches the
    // caller is the one that stopped the download.
    co_await _cleanupFailedCloudDownloadAsync(previous, created, createdDirectory, id);
  }
  // Comes after the cleanup, so a process that dies while cleaning up still leaves the record for
  // the next start.
  co_await LocalStorage::removeUnfinishedCloudDownloadAsync(id);
  if (!downloaded) std::rethrow_exception(downloaded.error());
  co_return std::move(downloaded).take();
}

// Settles each recorded download in an outcome of its own, so one that throws does not hold up the
// rest. If the list itself can't be read, nothing is done and nothing is reported.
QCoro::Task<void> StudySetSyncService::settleUnfinishedCloudDownloadsAsync() {
  const auto self = shared();
  auto unfinished = co_await tk::awaitOutcome(LocalStorage::getUnfinishedCloudDownloadsAsync());
  if (!unfinished) co_return;
  for (const auto& entry : unfinished.value().items()) {
    const QString id = QString::fromStdString(entry.key());
    auto settled = co_await tk::awaitOutcome([&]() -> QCoro::Task<void> {
      // An entry whose settling throws keeps its record and is tried again next time. An entry
      // with an invalid id returns normally, so its record is dropped.
      co_await _settleUnfinishedCloudDownloadAsync(id, entry.value());
      co_await LocalStorage::removeUnfinishedCloudDownloadAsync(id);
    }());
    if (!settled) {
      qDebug().noquote() << QStringLiteral("[SyncDownloadCleanupFailed] studySetId=%1, stage=settle_unfinished, error=%2")
                                .arg(id, StackTrace::message(settled.error()));
    }
  }
}

QCoro::Task<void> StudySetSyncService::_settleUnfinishedCloudDownloadAsync(QString studySetId, tk::Json made) {
  // The id names the folder whose files go: nothing but a study-set id.
  if (!AppPaths::isStudySetId(studySetId)) co_return;
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  _logSyncDownload({}, 0, QStringLiteral("settle_unfinished"), QStringLiteral("start"), studySetId,
                   QStringLiteral("lastSyncStatus=%1").arg(studySetSyncStatusName(setting.lastSyncStatus)));
  // Killed once its synced state was saved, it had brought everything.
  if (!setting.syncEnabled || setting.lastSyncStatus != StudySetSyncStatus::synced) {
    // The fields are read with harmless defaults: without them there is no previous row, nothing
    // counts as created, and the cleanup neither deletes content rows nor removes a folder.
    const tk::Json previousRow = made.value("previous", tk::Json());
    const std::optional<StudySet> previous =
        previousRow.is_object() ? std::optional(StudySet::fromMap(previousRow)) : std::nullopt;
    std::optional<QString> createdDirectory;
    // The record holds only a flag, so the path is worked out again from the id.
    if (made.value("createdDirectory", false)) createdDirectory = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
    co_await _cleanupFailedCloudDownloadAsync(previous, made.value("createdByThisDownload", false), createdDirectory,
                                              studySetId);
  }
  // Files half downloaded are this download's own: nothing else writes them.
  const QString folder = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
  // Runs for completed downloads as well, and in folders that were there before. If the cleanup
  // has just removed the folder, the iterator finds nothing.
  co_await tk::offLoop([folder] {
    QDirIterator files(folder, {QStringLiteral("*.download")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) QFile::remove(files.next());
  });
  _logSyncDownload({}, 0, QStringLiteral("settle_unfinished"), QStringLiteral("success"), studySetId);
}

// The row and the folder are judged separately. A set with a row but no folder gets its row back
// and loses the new folder; a set with a folder but no row loses its rows and keeps the folder.
QCoro::Task<void> StudySetSyncService::_cleanupFailedCloudDownloadAsync(std::optional<StudySet> previous,
                                                                        bool createdByThisDownload,
                                                                        std::optional<QString> createdDirectory,
                                                                        QString studySetId) {
  const auto self = shared();
  const QString removeBusinessData = downloadFlag(createdByThisDownload);
  auto cleaned = co_await tk::awaitOutcome([&]() -> QCoro::Task<void> {
    _logSyncDownload({}, 0, QStringLiteral("cleanup_failed_download"), QStringLiteral("start"), studySetId,
                     QStringLiteral("removeBusinessData=%1, studySetDir=%2")
                         .arg(removeBusinessData, createdDirectory.value_or(QStringLiteral("-"))));
    QElapsedTimer stage;
    stage.start();
    co_await _store.purgeStudySetSyncStateAsync(studySetId);
    if (createdByThisDownload) {
      co_await _deleteDownloadedStudySetDataAsync(studySetId);
    } else if (previous) {
      // Takes back what the shell changed in the set's row, such as the cloud's name and the
      // cleared trash time.
      co_await StudySetRepos().updateAsync(*previous);
    }
    // Only a folder this download made: one that was there before may hold
    // the user's own files, whatever its row says.
    if (createdDirectory) {
      const QString folder = *createdDirectory;
      // Removing a whole folder tree can take long, so it is done off the event loop.
      co_await tk::offLoop([folder] {
        if (QFileInfo(folder).isDir()) QDir(folder).removeRecursively();
      });
    }
    // Sent last, so that whoever reads the set on this signal finds the purge and the removal
    // done.
    _notifyStudySetStatusChanged(studySetId);
    _logSyncDownload({}, stage.elapsed(), QStringLiteral("cleanup_failed_download"), QStringLiteral("success"),
                     studySetId);
  }());
  if (!cleaned) {
    qDebug().noquote() << QStringLiteral("[SyncDownloadCleanupFailed] studySetId=%1, removeBusinessData=%2, error=%3")
                              .arg(studySetId, removeBusinessData, StackTrace::message(cleaned.error()));
    qDebug().noquote() << StackTrace::current();
  }
}

// Removes rows only, as the caller decides about the folder by itself. It is reached only when the
// set had no row before the download.
QCoro::Task<void> StudySetSyncService::_deleteDownloadedStudySetDataAsync(QString studySetId) {
  auto database = co_await DBHelper::instance().database();
  co_await database->batch(downloadedContentDeletions(studySetId));
}
