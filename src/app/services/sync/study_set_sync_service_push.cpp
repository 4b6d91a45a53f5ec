/*
 * Sends the queued local changes of a study set to the server in batches and records what came of
 * each round. One flush runs per set at a time and later callers join it through _flushFutures; it
 * either pushes once and leaves the rest to a timer, or loops to drain the queue. A round loads a
 * batch, restores and migrates its rows, prepares their blobs, pushes, confirms what was accepted,
 * then rebases or marks what was refused. The generation read at the start is compared again after
 * long waits, and a round that finds it changed stops early. Failures travel as values, so that
 * cleanup can still await, and end in a retry by the loop or by a timer.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/http/api_request_exception.h"
#include "api/http/http_client.h"
#include "api/sync_api.h"
#include "database/db_helper.h"
#include "middlewares/local_storage.h"
#include "api/models/sync_log_tail.h"
#include "services/sync/sync_payload_migration.h"
#include "api/models/sync_protocol.h"
#include "services/sync/sync_timing.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/async/outcome.h"
#include "utils/file_system_error.h"
#include "base/stack_trace.h"
#include "utils/study_set_owners.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>

#include <algorithm>
#include <map>

namespace {

using Ms = std::chrono::milliseconds;

// Upper bound on the rows of one push. With 1200 rows waiting and everything accepted, a drain
// takes three rounds of 500, 500 and 200.
constexpr int kPushBatchSize = 500;
// Bounds both the logged snapshot and the rows marked failed after a failed attempt, so a failed
// batch of 500 gets its error text on at most 100 rows.
constexpr int kFailureSnapshotSize = 100;

// Gives a copy of the API exception held by the pointer, or nothing when the pointer is null or
// holds another type. The copy stays usable after the exception itself is gone.
std::optional<ApiRequestException> asApiError(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ApiRequestException& api) {
    return api;
  } catch (...) {
    return std::nullopt;
  }
}

// A null error counts as not rate limited. The drain loop relies on this, since it asks after
// successful rounds too.
bool isRateLimited(std::exception_ptr error) {
  const auto api = asApiError(error);
  return api && api->statusCode() == 429;
}

// Needs a non-null error, because std::rethrow_exception on a null pointer is undefined. Anything
// not derived from std::exception is not retried.
bool isRetryable(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& known) {
    return HttpClient::isRetryableSyncException(known);
  } catch (...) {
    return false;
  }
}

void logSyncPush(const QString& studySetId, const QString& stage, qint64 elapsedMs, const QString& status,
                 const QString& details, std::exception_ptr error = nullptr) {
  const QString head = QStringLiteral("[SyncPush] time=%1, studySetId=%2, stage=%3, elapsedMs=%4, status=%5")
                         .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), studySetId, stage)
                         .arg(elapsedMs)
                         .arg(status);
  const QString line = withSyncLogTail(head, details, error);
  qDebug().noquote() << line;
}

struct RefCounts {
  qint64 blobRefs = 0;
  qint64 stagedRefs = 0;
};

RefCounts refCountsOf(const std::vector<SyncPendingChange>& changes) {
  RefCounts counts;
  for (const auto& change : changes) {
    counts.blobRefs += static_cast<qint64>(change.blobRefs.size());
    counts.stagedRefs += static_cast<qint64>(SyncStagedRef::listFromJson(change.stagedRefsJson).size());
  }
  return counts;
}

// Blob references travel without the local path of the staged copy.
SyncChangePayload toWirePayload(const SyncPendingChange& change) {
  SyncChangePayload payload = change.toPayload();
  for (auto& ref : payload.blobRefs) {
    // Only the value is blanked and only where the key exists, so the shape of the reference stays
    // the same. The pending change itself keeps its path, as the edit is made on the payload built
    // from it.
    if (ref.contains("localPath")) ref.insert("localPath", QString());
  }
  return payload;
}

// Whether the refused change is the upsert of what the server holds of its
// object, payload for payload.
bool holdsServerPayload(const std::vector<SyncPendingChange>& pushed, const SyncConflict& conflict) {
  // Without a change id the conflict cannot be matched to a pushed row, and without a positive
  // revision there is none to confirm the row at.
  if (conflict.clientChangeId.isEmpty() || conflict.serverRevision <= 0) return false;
  const auto change = std::find_if(pushed.begin(), pushed.end(),
                                   [&](const SyncPendingChange& row) { return row.id == conflict.clientChangeId; });
  if (change == pushed.end() || change->operation != QLatin1String("upsert")) return false;
  const tk::Json server = _decodePayload(conflict.serverPayloadJson);
  // Compares the decoded values, so spacing in the JSON text makes no difference. An empty server
  // payload never counts as equal, even when the pushed one is empty too.
  return !server.empty() && server == _decodePayload(change->payloadJson);
}

}  // namespace

// Joins the running flush of the set if there is one. The caller then gets that flush's result,
// and its own drainQueue has no effect. The waiting timer is cancelled first, since this call does
// the work it was armed for.
QCoro::Task<bool> StudySetSyncService::flushPendingChangesAsync(QString studySetId, bool drainQueue) {
  _cancelAutoFlush(studySetId);
  if (const auto running = _flushFutures.constFind(studySetId); running != _flushFutures.constEnd()) {
    co_return co_await *running;
  }
  const tk::SharedTask<bool> flush(_flushPendingChangesInternalAsync(studySetId, drainQueue));
  // The task may already have finished without suspending, and its guard has then removed the map
  // entry before this line. Inserting it anyway would leave a finished flush that every later call
  // joins instead of pushing.
  if (!flush.isFinished()) _flushFutures.insert(studySetId, flush);
  co_return co_await flush;
}

// Runs rounds until the queue is synced, nothing more can be pushed, or a failure is not to be
// retried here. Without drainQueue it ends after one round, which may arm the timer for what
// remains.
QCoro::Task<bool> StudySetSyncService::_flushPendingChangesInternalAsync(QString studySetId, bool drainQueue) {
  const auto self = shared();
  int rateLimitedInARow = 0;
  // Runs on every way out, exceptions included, so a failed flush does not block the next one. It
  // is declared after self and is therefore destroyed before it.
  auto forget = qScopeGuard([this, studySetId] { _flushFutures.remove(studySetId); });
  for (;;) {
    // Limits the consecutive 429 answers the loop sits out. With a maximum of 3, the first two may
    // be retried here; on the third, 2 + 1 < 3 is false, so the failure is handed to the timer and
    // the loop ends.
    const bool drainRetryAllowed =
        drainQueue && rateLimitedInARow + 1 < SyncTiming::current().rateLimitedDrainPushesMax;
    const FlushOutcome outcome = co_await _flushPendingChangesOnceAsync(studySetId, !drainQueue, drainRetryAllowed);
    // Any round that does not end in a 429 starts the count anew, so only an unbroken run of them
    // uses up the allowance.
    rateLimitedInARow = isRateLimited(outcome.error) ? rateLimitedInARow + 1 : 0;
    if (!drainQueue || !outcome.continueDrain || outcome.allSynced) co_return outcome.allSynced;
    if (const auto wait = _nextDrainPushDelay(outcome)) {
      logSyncPush(studySetId, QStringLiteral("drain_wait"), 0, QStringLiteral("waiting"),
                  QStringLiteral("delayMs=%1, reason=%2")
                      .arg(wait->count())
                      .arg(outcome.error ? QStringLiteral("retry_after_failure") : QStringLiteral("rate_limit_spacing")));
      co_await QCoro::sleepFor(*wait);
    }
  }
}

// Says how long the drain pauses before its next push, or nothing if it can go at once. An error
// gets here only together with continueDrain, which a failed attempt sets for a 429 alone.
std::optional<Ms> StudySetSyncService::_nextDrainPushDelay(const FlushOutcome& outcome) const {
  const SyncTiming& timing = SyncTiming::current();
  if (!outcome.error) {
    const Ms spacing = timing.scaled(timing.drainSpacing);
    // The time the request took counts towards the spacing. With a spacing of 3000 ms, a push of
    // 1200 ms leaves a wait of 1800 ms and one of 3500 ms leaves none. A round that sent no
    // request has nothing to space from.
    if (!outcome.pushElapsed || *outcome.pushElapsed >= spacing) return std::nullopt;
    return spacing - *outcome.pushElapsed;
  }
  const auto api = asApiError(outcome.error);
  if (api && api->statusCode() == 429 && api->retryAfter()) return timing.scaled(Ms(*api->retryAfter()));
  return timing.scaled(timing.drainWaitAfterRateLimit);
}

// Makes one attempt: checks whether the set may sync, loads a batch and hands it to
// _pushBatchAsync. An exception from loading or pushing is turned into a failure outcome by
// _failAttemptAsync.
QCoro::Task<StudySetSyncService::FlushOutcome> StudySetSyncService::_flushPendingChangesOnceAsync(
    QString studySetId, bool armAutoFlush, bool drainRetryAllowed) {
  const auto self = shared();
  _cancelAutoFlush(studySetId);
  QElapsedTimer attempt;
  attempt.start();
  // Read before the first await, so a change of generation during any later wait shows up in the
  // comparisons.
  const qint64 generation = _currentGeneration(studySetId);
  const SyncStudySetSetting setting = co_await _store.getSettingAsync(studySetId);
  if (!setting.syncEnabled || setting.syncPaused || _isInitialSnapshotIncomplete(setting)) co_return FlushOutcome{};
  // While the first snapshot is still being written to the journal, a push would send only a part
  // of it, so the round is skipped and no status is touched.
  if (_isInitialSnapshotEnqueueing(studySetId)) {
    logSyncPush(studySetId, QStringLiteral("start"), attempt.elapsed(), QStringLiteral("skipped_initial_snapshot_enqueueing"),
                QStringLiteral("limit=%1").arg(kPushBatchSize));
    co_return FlushOutcome{};
  }

  auto batch = co_await tk::awaitOutcome(_store.getPendingChangesAsync(studySetId, kPushBatchSize));
  if (!batch) co_return co_await _failAttemptAsync(studySetId, drainRetryAllowed, generation, batch.error(), attempt);
  if (batch.value().empty()) {
    logSyncPush(studySetId, QStringLiteral("start"), attempt.elapsed(), QStringLiteral("skipped"),
                QStringLiteral("pendingCount=0, limit=%1").arg(kPushBatchSize));
    // The recorder marked the set pending for an edit that wrote nothing
    // (its object was gone): the empty journal means it is in step.
    if (setting.lastSyncStatus == StudySetSyncStatus::pending) {
      co_await _writeStatusAsync({studySetId, generation, {.status = StudySetSyncStatus::synced}});
    }
    co_return FlushOutcome{.allSynced = true};
  }
  _logPendingChangesDiag(batch.value(), QStringLiteral("flush_batch_loaded"),
                         QStringLiteral("limit=%1").arg(kPushBatchSize));
  QSet<QString> ids;
  for (const auto& change : batch.value()) ids.insert(change.id);
  // The marks cover the whole time the batch is being pushed. The id set is kept here because the
  // batch itself is moved into the call below.
  _markPendingChangesInFlight(studySetId, ids);
  // The exception is caught into a value because the in-flight marks must be removed on both paths
  // and co_await is not allowed inside a catch handler, where the failure would otherwise be
  // processed.
  auto outcome = co_await tk::awaitOutcome(
      _pushBatchAsync(studySetId, armAutoFlush, generation, std::move(batch).take(), attempt));
  _unmarkPendingChangesInFlight(studySetId, ids);
  if (outcome) co_return std::move(outcome).take();
  co_return co_await _failAttemptAsync(studySetId, drainRetryAllowed, generation, outcome.error(), attempt);
}

// Carries one non-empty batch through to confirmation. Exceptions are left to the caller, which
// removes the in-flight marks and records the failure. The attempt timer is held by reference and
// lives in the caller's frame, which stays suspended meanwhile.
QCoro::Task<StudySetSyncService::FlushOutcome> StudySetSyncService::_pushBatchAsync(
    QString studySetId, bool armAutoFlush, qint64 generation, std::vector<SyncPendingChange> batch,
    QElapsedTimer& attempt) {
  const RefCounts batchRefs = refCountsOf(batch);
  logSyncPush(studySetId, QStringLiteral("start"), 0, QStringLiteral("start"),
              QStringLiteral("pendingCount=%1, limit=%2, objectTypes=%3, blobRefs=%4, stagedRefs=%5")
                  .arg(batch.size())
                  .arg(kPushBatchSize)
                  .arg(_objectTypeDistribution(batch))
                  .arg(batchRefs.blobRefs)
                  .arg(batchRefs.stagedRefs));
  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  co_await _writeStatusAsync({studySetId, generation, {.status = StudySetSyncStatus::syncing}});

  // Keeps the rows as they were loaded. The steps below replace batch and may drop or rewrite
  // rows, while confirming and releasing staged copies must go by what the journal held.
  const std::vector<SyncPendingChange> read = batch;
  QStringList quarantined;
  batch = co_await _restoreMissingStagedCopiesAsync(std::move(batch), quarantined);
  // Set when the staged copy of some row could not be restored. Those rows are marked failed now,
  // the others are still pushed, and the error is kept to decide the final status of the set.
  const std::optional<FileSystemError> missingCopy =
      quarantined.isEmpty() ? std::nullopt
                            : std::optional(FileSystemError(QStringLiteral("待同步资源快照不存在"), quarantined.join(',')));
  if (missingCopy) co_await _store.markPendingChangesFailedAsync(quarantined, QString::fromUtf8(missingCopy->what()));

  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  // A journal row written by an older version climbs to the form this one
  // sends; the push has no document page to take a tape's space from. Five
  // hundred decoded and encoded rows would hold the loop for frames, and
  // the rows journaled from current rows are sent as they are.
  batch = co_await tk::offLoop([batch = std::move(batch), current = _journaledInCurrentForm]() mutable {
    for (auto& change : batch) {
      // A row journaled in the current form only gets its version number stamped. Every other row
      // is migrated, and takes both payload and version from the result so that the two agree.
      if (current.contains(change.id)) {
        change.payloadSchemaVersion = payloadSchemaVersionForObjectType(change.objectType);
      } else {
        const SyncMigratedPayload migrated = migrateSyncPayloadToCurrent(change.payloadSchemaVersion, change.objectType,
                                                                         change.operation, change.payloadJson);
        change.payloadJson = migrated.payloadJson;
        change.payloadSchemaVersion = migrated.payloadSchemaVersion;
      }
      change.requiredSyncProtocolVersion = 1;
    }
    return std::move(batch);
  });
  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  QElapsedTimer step;
  step.start();
  const std::vector<SyncPendingChange> prepared = co_await _prepareBlobsForPendingChangesAsync(batch);
  _logPendingChangesDiag(prepared, QStringLiteral("flush_batch_prepared"));
  const RefCounts preparedRefs = refCountsOf(prepared);
  logSyncPush(studySetId, QStringLiteral("prepare_blobs"), step.elapsed(), QStringLiteral("success"),
              QStringLiteral("pendingCount=%1, preparedCount=%2, blobRefs=%3, stagedRefs=%4, uniqueStagedUploads=%5, "
                             "uploadConcurrency=2")
                  .arg(read.size())
                  .arg(prepared.size())
                  .arg(preparedRefs.blobRefs)
                  .arg(preparedRefs.stagedRefs)
                  .arg(_countUniqueStagedUploads(batch)));
  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};

  PushSyncResult result;
  std::optional<Ms> pushElapsed;
  // Nothing may be left to send, for example when every row was quarantined. The result then stays
  // empty and pushElapsed unset, and the steps below run without a request having been made.
  if (!prepared.empty()) {
    const QString deviceId = co_await LocalStorage::ensureDeviceIdAsync();
    std::vector<SyncChangePayload> payloads;
    payloads.reserve(prepared.size());
    for (const auto& change : prepared) payloads.push_back(toWirePayload(change));
    step.restart();
    result = co_await SyncApi::pushAsync(std::move(payloads), deviceId, studySetId);
    pushElapsed = Ms(step.elapsed());
    logSyncPush(studySetId, QStringLiteral("push_request"), pushElapsed->count(), QStringLiteral("success"),
                QStringLiteral("sentCount=%1, acceptedCount=%2, conflictCount=%3, latestSeq=%4")
                    .arg(prepared.size())
                    .arg(result.accepted.size())
                    .arg(result.conflicts.size())
                    .arg(result.latestSeq));
    if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  }

  // Keyed by change id for matching against the rows that were read. An entry without an id cannot
  // be matched to a row and is passed over.
  QHash<QString, AcceptedSyncChange> accepted;
  for (const auto& entry : result.accepted) {
    if (!entry.clientChangeId.isEmpty()) accepted.insert(entry.clientChangeId, entry);
  }
  // A refused change that says what the server holds already is done, as
  // if accepted at the server's revision.
  std::vector<SyncConflict> refused;
  for (const auto& conflict : result.conflicts) {
    _logSyncConflictDiag(studySetId, conflict);
    if (holdsServerPayload(prepared, conflict)) {
      accepted.insert(conflict.clientChangeId, {conflict.clientChangeId, conflict.serverRevision});
    } else {
      refused.push_back(conflict);
    }
  }
  std::vector<SyncPendingChange> acceptedRows;
  std::vector<SyncStagedRef> released;
  // Walks the rows as loaded, so the staged references collected for release are the ones the
  // journal counted, not those left after the blobs were prepared.
  for (const auto& change : read) {
    if (!accepted.contains(change.id)) continue;
    acceptedRows.push_back(change);
    const auto refs = SyncStagedRef::listFromJson(change.stagedRefsJson);
    released.insert(released.end(), refs.begin(), refs.end());
  }
  QElapsedTimer cleanup;
  cleanup.start();
  // Confirming comes before releasing. If it fails, the rows stay pending and their staged copies
  // are still there for the next attempt; the other order could leave pending rows without their
  // files.
  co_await _store.confirmAcceptedChangesAsync(acceptedRows, accepted);
  const qint64 confirmDbMs = cleanup.elapsed();
  // These ids are done with, and dropping them keeps the set from growing with every push.
  for (const auto& change : acceptedRows) _journaledInCurrentForm.remove(change.id);
  co_await _store.releaseStagedRefsAsync(released);
  const qint64 cleanupMs = cleanup.elapsed();
  logSyncPush(studySetId, QStringLiteral("cleanup_accepted"), attempt.elapsed(), QStringLiteral("success"),
              QStringLiteral("acceptedCount=%1, releasedStagedRefs=%2, confirmDbMs=%3, releaseRefsMs=%4, cleanupMs=%5")
                  .arg(acceptedRows.size())
                  .arg(released.size())
                  .arg(confirmDbMs)
                  .arg(cleanupMs - confirmDbMs)
                  .arg(cleanupMs));

  // The accepted rows are already confirmed here, so a conflict that cannot be settled does not
  // undo them. The failed state has then been saved by the settling step, and no timer is armed.
  if (!refused.empty() && !co_await _settlePushConflictsAsync(studySetId, prepared, refused)) co_return FlushOutcome{};
  const qint64 remaining = co_await _store.countPendingChangesAsync(studySetId);
  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  // A missing copy outranks the count: the set is shown as failed even though the rest of the
  // batch went through.
  if (missingCopy) {
    co_await _saveSyncFailedStateAsync(studySetId, std::make_exception_ptr(*missingCopy));
  } else {
    co_await _writeStatusAsync({studySetId, generation,
                                {.status = remaining == 0 ? StudySetSyncStatus::synced : StudySetSyncStatus::pending}});
  }
  _resetFlushBackoff(studySetId);
  // Quarantined entries stay until their object changes again; they alone
  // are no reason to push again.
  const bool pushable = remaining > quarantined.size();
  // Settled conflicts go again at once.
  if (pushable && armAutoFlush) {
    if (refused.empty()) _scheduleAutoFlush(studySetId);
    else _scheduleAutoFlushWithDelay(studySetId, Ms(0));
  }
  logSyncPush(studySetId, QStringLiteral("complete"), attempt.elapsed(),
              remaining == 0 ? QStringLiteral("success") : QStringLiteral("partial"),
              QStringLiteral("remainingCount=%1, limit=%2, next=%3")
                  .arg(remaining)
                  .arg(kPushBatchSize)
                  .arg(!pushable ? QStringLiteral("none")
                                 : (armAutoFlush ? QStringLiteral("scheduled") : QStringLiteral("drain_wait"))));
  co_return FlushOutcome{.allSynced = remaining == 0, .continueDrain = pushable, .pushElapsed = pushElapsed};
}

// Records a failed attempt on the rows and on the set, then picks who retries. After a change of
// generation it writes nothing, as the failure belongs to a state that is gone.
QCoro::Task<StudySetSyncService::FlushOutcome> StudySetSyncService::_failAttemptAsync(
    QString studySetId, bool drainRetryAllowed, qint64 generation, std::exception_ptr error,
    const QElapsedTimer& attempt) {
  if (generation != _currentGeneration(studySetId)) co_return FlushOutcome{};
  const std::vector<SyncPendingChange> snapshot = co_await _store.getPendingChangesAsync(studySetId, kFailureSnapshotSize);
  _logPendingChangesDiag(snapshot, QStringLiteral("flush_failed_pending_snapshot"),
                         QStringLiteral("errorType=") + StackTrace::typeName(error));
  QStringList ids;
  for (const auto& change : snapshot) ids << change.id;
  co_await _store.markPendingChangesFailedAsync(ids, StackTrace::message(error));
  co_await _saveSyncFailedStateAsync(studySetId, error);
  // Exactly one side may retry. If the drain loop will wait out the 429, no timer is armed; in
  // every other case the timer path decides whether the error is worth another try.
  const bool retryInDrain = drainRetryAllowed && isRateLimited(error);
  if (!retryInDrain) _scheduleRetryAfterFlushFailure(studySetId, error);
  logSyncPush(studySetId, QStringLiteral("failed"), attempt.elapsed(), QStringLiteral("failure"),
              QStringLiteral("pendingCount=%1").arg(snapshot.size()), error);
  co_return FlushOutcome{.continueDrain = retryInDrain, .error = error};
}

void StudySetSyncService::_logSyncConflictDiag(const QString& studySetId, const SyncConflict& conflict) {
  qDebug().noquote() << QStringLiteral("[SyncConflictDiag] time=%1, studySetId=%2, clientChangeId=%3, objectType=%4, "
                                       "objectId=%5, serverRevision=%6, serverPayload=%7")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), studySetId,
                                 conflict.clientChangeId, conflict.objectType, conflict.objectId)
                            .arg(conflict.serverRevision)
                            .arg(_payloadSummaryForLog(conflict.objectType, conflict.serverPayloadJson));
}

// Moves refused changes onto the server's newer revision so they can be pushed again. Returns true
// only if every conflict could be settled; otherwise the rest are marked failed, while the rebases
// already made stay.
QCoro::Task<bool> StudySetSyncService::_settlePushConflictsAsync(QString studySetId,
                                                                std::vector<SyncPendingChange> pushed,
                                                                std::vector<SyncConflict> conflicts) {
  QHash<QString, qint64> pushedBase;
  for (const auto& change : pushed) pushedBase.insert(change.id, change.baseRevision);
  std::vector<SyncConflict> unsettled;
  for (const auto& conflict : conflicts) {
    const auto base = pushedBase.constFind(conflict.clientChangeId);
    // Rebasing helps only if the server is ahead. A change based on revision 4 and refused at 7 is
    // rebased to 7, but one refused at 4 would be sent again unchanged and refused again, so it is
    // left unsettled, like one that matches no pushed row.
    if (base == pushedBase.constEnd() || conflict.serverRevision <= *base) {
      unsettled.push_back(conflict);
      continue;
    }
    co_await _store.rebaseObjectChangesAsync(studySetId, conflict.objectType, conflict.objectId,
                                             conflict.serverRevision);
  }
  if (unsettled.empty()) co_return true;
  co_await _markPushConflictsAsync(studySetId, std::move(unsettled));
  co_return false;
}

// The message tells the user to pull the latest content before retrying. Conflicts without a
// change id have no row to mark, yet the set as a whole is still saved as failed.
QCoro::Task<void> StudySetSyncService::_markPushConflictsAsync(QString studySetId, std::vector<SyncConflict> conflicts) {
  QStringList ids;
  for (const auto& conflict : conflicts) {
    if (!conflict.clientChangeId.isEmpty()) ids << conflict.clientChangeId;
  }
  const std::runtime_error failure("云端已有更新，请先拉取最新同步内容后再重试");
  co_await _store.markPendingChangesFailedAsync(ids, QString::fromUtf8(failure.what()));
  co_await _saveSyncFailedStateAsync(studySetId, std::make_exception_ptr(failure));
}

Ms StudySetSyncService::_clampFlushRetryDelay(Ms retryAfter) {
  const SyncTiming& timing = SyncTiming::current();
  return std::clamp(retryAfter, timing.retryAfterMin, timing.retryAfterMax);
}

// Returns the current step of the ladder and stores the next. Failures in a row get steps 0, 1, 2,
// 2 and so on until a completed push resets them, so the ladder needs at least three entries.
Ms StudySetSyncService::_nextFlushBackoffDelay(const QString& studySetId) {
  const int step = std::clamp(_flushBackoffSteps.value(studySetId, 0), 0, 2);
  _flushBackoffSteps.insert(studySetId, std::clamp(step + 1, 0, 2));
  return SyncTiming::current().backoffLadder[step];
}

// Arms a timer only for retryable errors; after any other the set waits for a new trigger. A
// Retry-After from the server is clamped and used in place of the ladder, which then does not
// advance.
void StudySetSyncService::_scheduleRetryAfterFlushFailure(const QString& studySetId, std::exception_ptr error) {
  if (!isRetryable(error)) return;
  const auto api = asApiError(error);
  const Ms delay = api && api->retryAfter() ? _clampFlushRetryDelay(Ms(*api->retryAfter()))
                                            : _nextFlushBackoffDelay(studySetId);
  _scheduleAutoFlushWithDelay(studySetId, SyncTiming::current().scaled(delay));
}

void StudySetSyncService::_scheduleAutoFlush(const QString& studySetId) {
  _scheduleAutoFlushWithDelay(studySetId, SyncTiming::current().scaled(SyncTiming::current().autoFlushDelay));
}

// Replaces any timer the set already has, so at most one is armed per set and the latest delay
// wins.
void StudySetSyncService::_scheduleAutoFlushWithDelay(const QString& studySetId, Ms delay) {
  _cancelAutoFlush(studySetId);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  // A coarse timer may fire 5 % late, 150 ms of a 3 s period, and an edit
  // waits for this one once per batch.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, studySetId] {
    // Takes the timer out of the map before the flush starts, so a timer armed by that flush is
    // not confused with this one.
    _cancelAutoFlush(studySetId);
    tk::detach(flushPendingChangesSilentlyAsync(studySetId), QStringLiteral("the automatic sync push"));
  });
  timer->start(delay);
  // Inserting after start is fine even with a delay of 0, because the timeout is delivered by the
  // event loop and not from within start.
  _autoFlushTimers.insert(studySetId, timer);
}

void StudySetSyncService::_cancelAutoFlush(const QString& studySetId) {
  if (QTimer* timer = _autoFlushTimers.take(studySetId)) {
    timer->stop();
    // This also runs from the timer's own timeout handler. Deleting it directly there would
    // destroy the running lambda with its captured id, so deletion waits for the event loop.
    timer->deleteLater();
  }
}

// Compares the owner stored with the set against the owners visible right now, so a timer armed
// before an account switch does not push another account's set. A set with no row counts as not
// visible.
QCoro::Task<bool> StudySetSyncService::_isStudySetVisibleForCurrentAccountAsync(QString studySetId) {
  const auto database = co_await DBHelper::instance().database();
  const tk::SqlRows rows = co_await database->query(
      QStringLiteral("SELECT ownerAccountId FROM StudySets WHERE id = ? LIMIT 1"), {studySetId.toStdString()});
  if (rows.empty()) co_return false;
  co_return StudySetOwners::visibleOwnerAccountIds().contains(sync_wire_reading::textAt(rows.front(), "ownerAccountId"));
}

// For callers that cannot handle a failure: any exception is logged and goes no further. A set
// that is not visible to the current account is skipped without a log line.
QCoro::Task<void> StudySetSyncService::flushPendingChangesSilentlyAsync(QString studySetId, bool drainQueue) {
  const auto self = shared();
  // The lambda takes its values as parameters because those are stored in the coroutine frame,
  // whereas captures would live in the temporary closure. The service is only a reference and is
  // kept alive by self.
  auto outcome = co_await tk::awaitOutcome([](StudySetSyncService& service, QString id, bool drain) -> QCoro::Task<void> {
    if (!co_await service._isStudySetVisibleForCurrentAccountAsync(id)) co_return;
    co_await service.flushPendingChangesAsync(id, drain);
  }(*this, studySetId, drainQueue));
  if (!outcome) qDebug().noquote() << "the silent sync push failed:" << StackTrace::message(outcome.error());
}

// Flushes the sets one after another. As the silent variant swallows errors, a failing set does
// not keep the following ones from being pushed.
QCoro::Task<void> StudySetSyncService::flushAllPendingChangesSilentlyAsync() {
  const auto self = shared();
  const auto settings = co_await _store.getSettingsForOwnerAccountIdsAsync(StudySetOwners::visibleOwnerAccountIds());
  for (const auto& setting : settings) {
    if (setting.syncEnabled && !setting.syncPaused) co_await flushPendingChangesSilentlyAsync(setting.studySetId);
  }
}
