/*
 * Turns on syncing for a local study set and fills its journal with the set's whole content, so
 * that the first push can carry everything up. Enabling claims a new generation, clears old sync
 * state, binds the device on the server, saves the setting and then journals the set's own row,
 * the rows of each listed table and the review records. Rows that may name files are journaled
 * singly, the others in batches. Only when all of it is journaled does a push start in the
 * background. The generation is compared again after long waits, so an enabling that a newer reset
 * has overtaken stops instead of writing its state. The small helpers for sign-in, generation and
 * running pushes also serve deletion and download.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/sync_api.h"
#include "api/http/account_session_provider.h"
#include "database/db_helper.h"
#include "middlewares/local_storage.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"
#include "utils/draw_path_batch_reader.h"
#include "base/state_error.h"

#include <QDebug>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

#include <array>

namespace {

using sync_wire_reading::textAt;

// The longest run of row preparation between two turns of the event loop.
constexpr qint64 kLoopSliceMs = 8;

// The three rules share one signature so that the table below can hold any of them, which is why
// two take a set id they don't use. A row whose rule gives an empty id is left out of the journal.
QString idObjectId(const QString&, const tk::Json& row) { return textAt(row, "id"); }
// Documents travel under their file name within the set.
QString filePathObjectId(const QString&, const tk::Json& row) { return textAt(row, "filePathName"); }
QString infiniteCanvasObjectId(const QString& studySetId, const tk::Json& row) {
  // The file name alone could occur in two sets, so the set's id goes in front: set s1 and file
  // a.pdf give s1::a.pdf.
  return studySetId + QStringLiteral("::") + textAt(row, "filePathName");
}

// Describes where one object type is read from and how its ids are made. The array below states
// its size: one entry too many does not compile, but one too few leaves an entry of null pointers,
// so the number must change along with the list.
struct InitialSnapshotTable {
  const char* tableName;
  // Kept per table because the tables spell this column in two ways, studysetId and studySetId.
  const char* studySetColumn;
  const char* objectType;
  StudySetSyncService::ObjectIdRule objectIdOf;
};

// In the order the tables are journaled: documents before what lies on them.
constexpr std::array<InitialSnapshotTable, 21> kInitialSnapshotTables = {{
    {"StudyDocuments", "studysetId", "StudyDocument", filePathObjectId},
    {"MindMaps", "studySetId", "MindMap", idObjectId},
    {"DrawPaths", "studySetId", "DrawPath", idObjectId},
    {"BeautifiedHandwritingGlyphs", "studySetId", "BeautifiedHandwritingGlyph", idObjectId},
    {"Tapes", "studySetId", "Tape", idObjectId},
    {"ExPages", "studySetId", "ExPage", idObjectId},
    {"HyperLinks", "studysetId", "HyperLink", idObjectId},
    {"DocumentLayers", "studySetId", "DocumentLayer", idObjectId},
    {"StudyDocumentOutlines", "studySetId", "StudyDocumentOutline", idObjectId},
    {"StudyDocumentBookmarks", "studySetId", "StudyDocumentBookmark", idObjectId},
    {"TextOrPictureInfos", "studySetId", "TextOrPictureInfo", idObjectId},
    {"InfiniteCanvasConfigs", "studySetId", "InfiniteCanvasConfig", infiniteCanvasObjectId},
    {"DocCards", "studysetId", "DocCard", idObjectId},
    {"DocCardContents", "studysetId", "DocCardContent", idObjectId},
    {"MindMapNodes", "studySetId", "MindMapNode", idObjectId},
    {"MindMapBackgroundBoards", "studySetId", "MindMapBackgroundBoard", idObjectId},
    {"MindMapFreeTexts", "studySetId", "MindMapFreeText", idObjectId},
    {"ReviewCardGroups", "studySetId", "ReviewCardGroup", idObjectId},
    {"ReviewCards", "studySetId", "ReviewCard", idObjectId},
    {"ReviewDrawPaths", "studySetId", "ReviewDrawPath", idObjectId},
    {"ReviewObjects", "studySetId", "ReviewObject", idObjectId},
}};

// Rows that may name files go one by one through the journal, which stages
// those files.
bool isSnapshotFileBearingType(const QString& objectType) {
  // StudySet matches no entry of the table list, as the set's own row is journaled before the
  // snapshot begins. A type that gains a file reference must be added here, or its rows take the
  // batch way.
  static const QStringList types = {"StudySet", "StudyDocument", "TextOrPictureInfo",
                                    "DocCardContent", "ExPage",   "ReviewObject"};
  return types.contains(objectType);
}

// The gap between rows and enqueued is the number of rows skipped for want of an object id.
QString tableExtra(const QString& objectType, const QString& tableName, qint64 rows, qint64 enqueued,
                   const QString& mode, bool fileBearing) {
  return QStringLiteral("objectType=%1, tableName=%2, rows=%3, enqueued=%4, mode=%5, fileBearing=%6")
      .arg(objectType, tableName)
      .arg(rows)
      .arg(enqueued)
      .arg(mode, fileBearing ? QStringLiteral("true") : QStringLiteral("false"));
}

bool liesUnderUndoFolder(const QString& relativePath) {
  // Compares whole path parts: a/.undo/b lies under such a folder, notes.undo does not. The path
  // must be relative to the set's folder, or a folder above it could match.
  return relativePath.split(QLatin1Char('/')).contains(QStringLiteral(".undo"));
}

}  // namespace

// Saved as the last error code when the snapshot fails, and the only thing by which an incomplete
// snapshot is recognized later. Clearing the error therefore also clears that mark.
const QString StudySetSyncService::initialSnapshotFailedCode = QStringLiteral("SYNC-INITIAL-SNAPSHOT");

// Built from scratch and not from the stored setting, so an earlier pause or error is not copied
// over. The cloud copy goes by the same id as the local set.
SyncStudySetSetting StudySetSyncService::_enabledSyncSetting(const QString& studySetId) {
  SyncStudySetSetting setting;
  setting.studySetId = studySetId;
  setting.syncEnabled = true;
  setting.cloudStudySetId = studySetId;
  setting.enabledAt = QDateTime::currentDateTime();
  setting.lastSyncStatus = StudySetSyncStatus::syncing;
  return setting;
}

bool StudySetSyncService::_isInitialSnapshotIncomplete(const SyncStudySetSetting& setting) {
  return setting.lastSyncErrorCode == initialSnapshotFailedCode;
}

void StudySetSyncService::_ensureSignedIn() {
  if (!AccountSessionProvider::isSignedIn()) throw StateError(QStringLiteral("请先登录后再开启多端同步"));
}

// A task keeps the number it got from its own reset and calls this after waiting, before it
// writes. If a deletion holds 4 and a later enabling has moved the set to 5, the deletion throws
// here and leaves the state to the enabling.
void StudySetSyncService::_ensureCurrentGeneration(const QString& studySetId, qint64 generation) const {
  if (_currentGeneration(studySetId) != generation) {
    throw StateError(QStringLiteral("学习集同步状态已变化，本次同步任务已取消"));
  }
}

QCoro::Task<void> StudySetSyncService::_waitExistingFlushAsync(QString studySetId) {
  const auto self = shared();
  const auto running = _flushFutures.constFind(studySetId);
  if (running == _flushFutures.constEnd()) co_return;
  // Copied out of the map before waiting, because the map may change while this coroutine is
  // suspended and the iterator would then no longer be valid.
  const tk::SharedTask<bool> flush = *running;
  // Only the end of the push matters. Its error is dropped here, so a failed push does not stop
  // the reset that waits for it.
  co_await tk::awaitOutcome(flush);
}

void StudySetSyncService::_logSyncEnable(qint64 elapsedMs, const QString& stage, const QString& status,
                                         const QString& studySetId, const QString& extra) {
  QString line = QStringLiteral("[SyncEnable] studySetId=%1, stage=%2, elapsedMs=%3, status=%4")
                     .arg(studySetId, stage)
                     .arg(elapsedMs)
                     .arg(status);
  if (!extra.isEmpty()) line += QStringLiteral(", ") + extra;
  qDebug().noquote() << line;
}

tk::Json StudySetSyncService::_studySetSyncPayload(const StudySet& studySet) {
  tk::Json payload = studySet.toMap();
  // Being in the trash is a matter of this device, so the set goes up as not trashed.
  payload["trashedAt"] = nullptr;
  return payload;
}

QCoro::Task<void> StudySetSyncService::enqueueStudySetMetadataAsync(StudySet studySet, bool scheduleFlush) {
  // The set is an object within itself, so its id is passed both as the object and as the set it
  // belongs to.
  co_await enqueueObjectChangeAsync(studySet.id, QStringLiteral("StudySet"), QStringLiteral("upsert"),
                                    QString::fromStdString(_studySetSyncPayload(studySet).dump()), studySet.id,
                                    scheduleFlush);
}

// Adds up the file sizes off the event loop. With a 300 byte document and 200 bytes under an undo
// folder the result is 300; a folder that does not exist counts as 0.
QCoro::Task<qint64> StudySetSyncService::_directorySizeAsync(QString directory) {
  co_return co_await tk::offLoop([directory] {
    qint64 total = 0;
    if (!QFileInfo(directory).isDir()) return total;
    const QDir root(directory);
    // Hidden files are left out by QDir filters unless asked for, and they would then be missing
    // from the total.
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QFileInfo file = files.nextFileInfo();
      if (liesUnderUndoFolder(root.relativeFilePath(file.filePath()))) continue;
      total += file.size();
    }
    return total;
  });
}

// Returns once the whole set is journaled, not once it is uploaded. An error before the snapshot
// goes straight to the caller; one during the snapshot is also saved in the setting, provided this
// enabling still owns the set.
QCoro::Task<void> StudySetSyncService::enableStudySetAsync(StudySet studySet) {
  const auto self = shared();
  _ensureSignedIn();
  const QString id = studySet.id;
  QElapsedTimer overall;
  overall.start();
  _logSyncEnable(0, QStringLiteral("start"), QStringLiteral("start"), id);
  // Fetched before the reset, so a failure here leaves the existing sync state untouched.
  const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
  const qint64 generation = _beginExclusiveSyncReset(id);
  // The running push has to end before the artifacts are cleared, or it could still write into the
  // fresh state.
  co_await _waitExistingFlushAsync(id);

  QElapsedTimer stage;
  stage.start();
  co_await _store.resetStudySetSyncArtifactsAsync(id);
  _logSyncEnable(stage.restart(), QStringLiteral("reset_local_sync_artifacts"), QStringLiteral("success"), id);
  const qint64 size = co_await _directorySizeAsync(co_await AppPaths::studySetDirectoryPathAsync(id));
  _logSyncEnable(stage.restart(), QStringLiteral("estimate_cloud_size"), QStringLiteral("success"), id,
                 QStringLiteral("cloudSizeBytes=%1").arg(size));
  const CloudStudySet bound =
      co_await SyncApi::enableStudySetAsync(size, deviceId, QSysInfo::machineHostName(), studySet.name, id);
  _logSyncEnable(stage.restart(), QStringLiteral("enable_binding"), QStringLiteral("success"), id,
                 QStringLiteral("deviceId=%1, cloudSizeBytes=%2, bindingStatus=%3")
                     .arg(deviceId)
                     .arg(bound.cloudSizeBytes)
                     .arg(cloudStudySetBindingStatusName(bound.deviceBindingStatus)));
  co_await _store.saveCloudStudySetAsync(bound);
  // The server call may take long. An enabling overtaken meanwhile stops here, before it could
  // replace the newer setting.
  _ensureCurrentGeneration(id, generation);
  co_await _saveSettingAndNotifyAsync(_enabledSyncSetting(id));

  stage.restart();
  // No push is scheduled yet, since it would start while most of the set is still missing from the
  // journal.
  co_await enqueueStudySetMetadataAsync(studySet, false);
  _logSyncEnable(stage.restart(), QStringLiteral("enqueue_metadata"), QStringLiteral("success"), id);
  _cancelAutoFlush(id);
  _beginInitialSnapshotEnqueue(id);
  // Taken as an outcome so that the mark set just above is also ended when the snapshot fails.
  auto snapshot = co_await tk::awaitOutcome(_enqueueInitialStudySetSnapshotAsync(id));
  // A newer reset took the set over, with its own snapshot perhaps.
  const bool current = generation == _currentGeneration(id);
  // Ending the mark without owning the set would end the one that belongs to the newer reset.
  if (current) _endInitialSnapshotEnqueue(id);
  if (!snapshot) {
    // The code saved here tells a failed snapshot from a failed push. The error is rethrown
    // whether or not it was saved.
    if (current) co_await _saveSyncFailedStateAsync(id, snapshot.error(), initialSnapshotFailedCode);
    std::rethrow_exception(snapshot.error());
  }
  _ensureCurrentGeneration(id, generation);

  // The setting is read afresh, so the change to pending builds on what is stored now and not on
  // the copy made before the snapshot.
  const SyncStudySetSetting journaled = co_await _store.getSettingAsync(id);
  co_await _saveSettingAndNotifyAsync(journaled.copyWith(StudySetSyncStatus::pending, {.clearError = true}));
  co_await refreshCloudStudySetsAsync();
  // Detached, so the caller does not wait for the upload. The journal is already complete at this
  // point.
  tk::detach(flushPendingChangesSilentlyAsync(id, true), QStringLiteral("the push after enabling sync"));
  _logSyncEnable(overall.elapsed(), QStringLiteral("complete"), QStringLiteral("queued"), id,
                 QStringLiteral("flushMode=background_immediate"));
}

// Reads the tables one after another in the order of the list, so the journal receives them in
// that order. The review records follow at the end, after the cards they hang on.
QCoro::Task<void> StudySetSyncService::_enqueueInitialStudySetSnapshotAsync(QString studySetId) {
  const auto self = shared();
  QElapsedTimer overall;
  overall.start();
  _logSyncEnable(0, QStringLiteral("enqueue_initial_snapshot"), QStringLiteral("start"), studySetId);
  const auto database = co_await DBHelper::instance().database();
  std::map<QString, qint64> journaled;
  qint64 total = 0;
  for (const InitialSnapshotTable& source : kInitialSnapshotTables) {
    QElapsedTimer table;
    table.start();
    const QString objectType = QString::fromLatin1(source.objectType);
    const QString tableName = QString::fromLatin1(source.tableName);
    qint64 rows = 0;
    qint64 enqueued = 0;
    QString mode;
    if (tableName == QLatin1String("DrawPaths")) {
      mode = QStringLiteral("paged");
      // Strokes are read page by page, and each page is journaled before the next is asked for, so
      // the whole table need not be in memory at once.
      auto pages = DrawPathBatchReader::readAsync(*database, studySetId);
      QCORO_FOREACH(const tk::SqlRows& page, pages) {
        rows += static_cast<qint64>(page.size());
        enqueued += co_await _enqueueInitialRowsBatchAsync(objectType, source.objectIdOf, page, studySetId);
      }
    } else {
      // Placeholders can't stand for table or column names, so these are put into the text; they
      // come only from the constant list above. The set's id is bound as a value.
      const tk::SqlRows found = co_await database->query(
          QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(tableName, QString::fromLatin1(source.studySetColumn)),
          {studySetId.toStdString()});
      rows = static_cast<qint64>(found.size());
      const bool ordered = isSnapshotFileBearingType(objectType);
      mode = ordered ? QStringLiteral("ordered") : QStringLiteral("batch");
      enqueued = ordered ? co_await _enqueueInitialRowsOrderedAsync(objectType, source.objectIdOf, found, studySetId)
                         : co_await _enqueueInitialRowsBatchAsync(objectType, source.objectIdOf, found, studySetId);
    }
    journaled[objectType] += enqueued;
    total += enqueued;
    _logSyncEnable(table.elapsed(), QStringLiteral("enqueue_initial_table"), QStringLiteral("success"), studySetId,
                   tableExtra(objectType, tableName, rows, enqueued, mode, isSnapshotFileBearingType(objectType)));
  }

  // Review records belong to their set through their card.
  QElapsedTimer records;
  records.start();
  // Selecting only the records' columns keeps those of the cards, such as their own id, out of the
  // payload. The inner join leaves out a record whose card does not exist.
  const tk::SqlRows recordRows = co_await database->query(
      QStringLiteral("SELECT ReviewRecords.* FROM ReviewRecords INNER JOIN ReviewCards "
                     "ON ReviewRecords.reviewCardId = ReviewCards.id WHERE ReviewCards.studySetId = ?"),
      {studySetId.toStdString()});
  const qint64 recordsJournaled =
      co_await _enqueueInitialRowsBatchAsync(QStringLiteral("ReviewRecord"), idObjectId, recordRows, studySetId);
  journaled[QStringLiteral("ReviewRecord")] += recordsJournaled;
  total += recordsJournaled;
  _logSyncEnable(records.elapsed(), QStringLiteral("enqueue_initial_table"), QStringLiteral("success"), studySetId,
                 tableExtra(QStringLiteral("ReviewRecord"), QStringLiteral("ReviewRecords"),
                            static_cast<qint64>(recordRows.size()), recordsJournaled, QStringLiteral("batch"), false));
  _logSyncEnable(overall.elapsed(), QStringLiteral("enqueue_initial_snapshot"), QStringLiteral("success"), studySetId,
                 QStringLiteral("totalRows=%1, objectTypes=%2").arg(total).arg(_formatDistribution(journaled)));
}

QCoro::Task<qint64> StudySetSyncService::_enqueueInitialRowsOrderedAsync(QString objectType, ObjectIdRule objectIdOf,
                                                                        tk::SqlRows rows, QString studySetId) {
  const auto self = shared();
  qint64 handedOver = 0;
  // Each row is awaited before the next begins, so the rows enter the journal in the order they
  // were read.
  for (const tk::Json& row : rows) {
    const QString objectId = objectIdOf(studySetId, row);
    if (objectId.isEmpty()) continue;
    co_await _enqueueInitialRowAsync(objectId, objectType, row, studySetId);
    ++handedOver;
  }
  co_return handedOver;
}

QCoro::Task<void> StudySetSyncService::_enqueueInitialRowAsync(QString objectId, QString objectType, tk::Json row,
                                                               QString studySetId) {
  // The last argument holds back the push, as for the set's own row.
  co_await enqueueObjectChangeAsync(objectId, objectType, QStringLiteral("upsert"), QString::fromStdString(row.dump()),
                                    studySetId, false);
}

// Prepares all rows in memory and stores them with one call. If preparing a row throws, none of
// this batch is stored.
QCoro::Task<qint64> StudySetSyncService::_enqueueInitialRowsBatchAsync(QString objectType, ObjectIdRule objectIdOf,
                                                                      tk::SqlRows rows, QString studySetId) {
  const auto self = shared();
  QElapsedTimer elapsed;
  elapsed.start();
  const QDateTime base = QDateTime::currentDateTime();
  std::vector<SyncPendingChange> changes;
  QElapsedTimer slice;
  slice.start();
  for (std::size_t position = 0; position < rows.size(); ++position) {
    // A page of strokes takes longer to prepare than a frame lasts.
    if (slice.elapsed() >= kLoopSliceMs) {
      // Lets the event loop handle other work, then restarts the clock so that this pause does not
      // count toward the next slice. The check comes between rows, so a single slow row is not
      // split.
      co_await tk::nextLoopTurn();
      slice.restart();
    }
    const QString objectId = objectIdOf(studySetId, rows[position]);
    if (objectId.isEmpty()) continue;
    SyncPendingChange change;
    change.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    change.studySetId = studySetId;
    change.objectType = objectType;
    change.objectId = objectId;
    change.operation = QStringLiteral("upsert");
    change.requiredSyncProtocolVersion = 1;
    // The same function supplies the versions against which a download checks a cloud set's
    // requirements.
    change.payloadSchemaVersion = payloadSchemaVersionForObjectType(objectType);
    // This way goes to the store directly and not through enqueueObjectChangeAsync, so the payload
    // is sanitized here.
    change.payloadJson =
        co_await _sanitizePayloadForSync(studySetId, objectType, QString::fromStdString(rows[position].dump()));
    // Rows prepared within the same millisecond would share one time. Adding the position keeps
    // them apart and in order: row 0 gets the base, row 3 the base plus 3 ms. A skipped row only
    // leaves a gap.
    change.createdAt = base.addMSecs(static_cast<qint64>(position));
    changes.push_back(std::move(change));
  }
  // Counted before the list is moved away. The store is called even when the list is empty; only
  // the log line is left out then.
  const auto built = static_cast<qint64>(changes.size());
  co_await _store.enqueuePendingChangesAsync(std::move(changes));
  if (built > 0) {
    _logSyncEnable(elapsed.elapsed(), QStringLiteral("enqueue_initial_batch_insert"), QStringLiteral("success"),
                   studySetId, QStringLiteral("objectType=%1, rows=%2").arg(objectType).arg(built));
  }
  co_return built;
}
