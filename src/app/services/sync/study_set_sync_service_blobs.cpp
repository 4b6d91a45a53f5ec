/*
 * Turns the files staged for pending study set changes into uploaded blobs and writes the
 * resulting blob references back into those changes. Preparation first swaps staged study
 * documents for blobs already in the local cache, then uploads each remaining distinct file once,
 * and finally hands every change its references. A single upload goes through hashing, an upload
 * token, the transfer, a commit and a cache entry, in that order, since each step needs what the
 * one before produced. An upload throws when its staged copy is gone, so restoring lost copies has
 * to come before preparation.
 */
#include "services/sync/study_set_sync_service.h"

#include "api/sync_api.h"
#include "services/sync/file_digest_cache.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/outcome.h"
#include "utils/file_system_error.h"
#include "base/state_error.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace {

// Upper limit on uploads in flight within one preparation run; fewer tasks than this start fewer
// workers.
constexpr int kUploadConcurrency = 2;

void logBlobUpload(const QString& studySetId, const QString& stage, qint64 elapsedMs, const QString& details) {
  // Only the opening stage gets the status "start". The later stages are logged after their await
  // has returned, so "success" holds for them, and a step that throws leaves no line of its own.
  const bool first = stage == QLatin1String("start");
  StudySetSyncService::_logSyncBlobUpload(elapsedMs, details, stage,
                                          first ? QStringLiteral("start") : QStringLiteral("success"), studySetId);
}

// Pairs a staged file with the first change that named it. Other changes sharing the file get no
// task and pick up the result through the dedup key.
struct UploadTask {
  SyncPendingChange change;
  SyncStagedRef ref;
};

void logPrepareBlob(const QString& studySetId, const QString& stage, const QString& status, const QString& details) {
  qDebug().noquote() << QStringLiteral("[SyncPrepareBlobDiag] studySetId=%1, stage=%2, status=%3, %4")
                            .arg(studySetId, stage, status, details);
}

// Which change and which of its files, as the upload lines name them.
QString uploadSubject(const SyncPendingChange& change, const SyncStagedRef& ref) {
  // Each arg call fills the lowest-numbered placeholders still open, so the order of the calls has
  // to follow the numbers in the text. The same holds for the other chained formats below.
  return QStringLiteral("objectType=%1, objectId=%2, baseRevision=%3, usage=%4, snapshotId=%5")
      .arg(change.objectType, change.objectId)
      .arg(change.baseRevision)
      .arg(ref.usage, ref.snapshotId);
}

QString formatUploadTasks(const std::vector<UploadTask>& tasks) {
  QStringList items;
  for (const auto& [change, ref] : tasks) {
    items << QStringLiteral("%1/%2@base%3/usage=%4/snapshot=%5/sha=%6/file=%7")
                 .arg(change.objectType, change.objectId)
                 .arg(change.baseRevision)
                 .arg(ref.usage, ref.snapshotId, StudySetSyncService::_shortSha(ref.sha256), ref.fileName);
  }
  return items.isEmpty() ? QStringLiteral("-") : items.join(QLatin1Char(';'));
}

}  // namespace

// Identity of a staged file across changes: the snapshot id, or the staged path when there is no
// id. Collecting tasks, storing results and looking them up must all use this key, or a finished
// upload would not be found again.
QString StudySetSyncService::_stagedRefDedupKey(const SyncStagedRef& ref) {
  return ref.snapshotId.isEmpty() ? ref.stagedPath : ref.snapshotId;
}

// Counts distinct files, not references: keys s1, s1 and s2 give 2. It does not consult the blob
// cache, so the number can be higher than the uploads that preparation really starts.
int StudySetSyncService::_countUniqueStagedUploads(const std::vector<SyncPendingChange>& changes) {
  std::set<QString> keys;
  for (const auto& change : changes) {
    if (change.operation == QLatin1String("delete")) continue;
    for (const auto& ref : SyncStagedRef::listFromJson(change.stagedRefsJson)) keys.insert(_stagedRefDedupKey(ref));
  }
  return static_cast<int>(keys.size());
}

// Uploads without looking for a cached blob first; reuse is decided earlier, during preparation.
// The parameters are taken by value so that they live in the coroutine frame across every
// suspension.
QCoro::Task<SyncBlob> StudySetSyncService::uploadBlobFileAsync(QString studySetId, QString filePath, QString mimeType) {
  QElapsedTimer whole;
  whole.start();
  const QString fileName = QFileInfo(filePath).fileName();
  logBlobUpload(studySetId, QStringLiteral("start"), 0,
                QStringLiteral("fileName=%1, sizeBytes=%2, mimeType=%3, forceUpload=true")
                    .arg(fileName)
                    .arg(QFileInfo(filePath).size())
                    .arg(mimeType));
  // Restarted at each stage, so a log line shows the time of that stage alone, while the other
  // timer keeps running for the total.
  QElapsedTimer step;
  step.start();
  // The token request needs both the hash and the size, so the file is read before anything is
  // sent.
  const FileDigest digest = co_await FileDigestCache::digestOfAsync(filePath);
  logBlobUpload(studySetId, QStringLiteral("hash_file"), step.restart(),
                QStringLiteral("sizeBytes=%1, sha256=%2, fileName=%3, forceUpload=true")
                    .arg(digest.sizeBytes)
                    .arg(_shortSha(digest.sha256), fileName));
  const BlobUploadToken token =
      co_await SyncApi::createBlobUploadTokenAsync(mimeType, digest.sha256, digest.sizeBytes, studySetId);
  logBlobUpload(studySetId, QStringLiteral("create_upload_token"), step.restart(),
                QStringLiteral("sizeBytes=%1, sha256=%2, uploadSessionId=%3")
                    .arg(digest.sizeBytes)
                    .arg(_shortSha(digest.sha256), token.uploadSessionId));
  co_await SyncApi::uploadFileToQiniuAsync(token, filePath, mimeType);
  // Kept in a variable because restart also resets the timer, and both the speed and the log line
  // need the same value.
  const qint64 transferMs = step.restart();
  const QString speed = _formatSpeedMbPerSecond(digest.sizeBytes, transferMs);
  logBlobUpload(studySetId, QStringLiteral("qiniu_upload"), transferMs,
                QStringLiteral("sizeBytes=%1, speedMBps=%2").arg(digest.sizeBytes).arg(speed));
  const SyncBlob blob = co_await SyncApi::commitBlobAsync(token.uploadSessionId);
  logBlobUpload(studySetId, QStringLiteral("commit_blob"), step.restart(),
                QStringLiteral("blobId=%1, sizeBytes=%2, sha256=%3, uploadSessionId=%4")
                    .arg(blob.blobId)
                    .arg(blob.sizeBytes)
                    .arg(_shortSha(blob.sha256), token.uploadSessionId));
  // Runs only after the commit has returned, because the blob id that is cached comes from that
  // answer.
  co_await _store.saveBlobCacheAsync(blob, filePath);
  logBlobUpload(studySetId, QStringLiteral("complete"), whole.elapsed(),
                QStringLiteral("blobId=%1, sizeBytes=%2, mimeType=%3, sha256=%4, fileName=%5, forceUpload=true")
                    .arg(blob.blobId)
                    .arg(blob.sizeBytes)
                    .arg(blob.mimeType, _shortSha(blob.sha256), fileName));
  co_return blob;
}

// Uploads one staged file and returns the fields of its blob reference. The usage is left out on
// purpose: changes sharing the file may use it differently, so the caller adds it for each
// reference.
QCoro::Task<QMap<QString, QString>> StudySetSyncService::_uploadStagedRefAsync(SyncPendingChange change,
                                                                               SyncStagedRef ref) {
  if (!QFile::exists(ref.stagedPath)) {
    qDebug().noquote() << QStringLiteral("[SyncMissingFile] studySetId=%1, objectType=%2, objectId=%3, operation=%4, usage=%5, snapshotId=%6, stagedPath=%7")
                              .arg(change.studySetId, change.objectType, change.objectId, change.operation, ref.usage,
                                   ref.snapshotId, ref.stagedPath);
    throw FileSystemError(QStringLiteral("待同步资源快照不存在"), ref.stagedPath);
  }
  logPrepareBlob(change.studySetId, QStringLiteral("upload_staged_ref_start"), QStringLiteral("start"),
                 QStringLiteral("%1, sha=%2, fileName=%3, stagedPath=%4")
                     .arg(uploadSubject(change, ref), _shortSha(ref.sha256), ref.fileName, ref.stagedPath));
  const SyncBlob blob = co_await uploadBlobFileAsync(change.studySetId, ref.stagedPath, ref.mimeType);
  logPrepareBlob(change.studySetId, QStringLiteral("upload_staged_ref_complete"), QStringLiteral("success"),
                 QStringLiteral("%1, blobId=%2, sha=%3")
                     .arg(uploadSubject(change, ref), blob.blobId.isEmpty() ? QStringLiteral("-") : blob.blobId,
                          _shortSha(blob.sha256.isEmpty() ? ref.sha256 : blob.sha256)));
  // Hash and mime type come from the committed blob, while path and file name come from the staged
  // reference.
  co_return QMap<QString, QString>{{"blobId", blob.blobId},
                                   {"sha256", blob.sha256},
                                   {"localPath", ref.stagedPath},
                                   {"fileName", ref.fileName},
                                   {"mimeType", blob.mimeType}};
}

// Moves cached study documents from the staged list to the blob references, so they are not
// uploaded again. Entries are edited in place and none is dropped, so the result has the same
// length and order as the input.
QCoro::Task<std::vector<SyncPendingChange>> StudySetSyncService::_reuseCachedStudyDocumentBlobRefsAsync(
    std::vector<SyncPendingChange> changes) {
  for (auto& change : changes) {
    if (change.objectType != QLatin1String("StudyDocument") || change.operation == QLatin1String("delete")) continue;
    std::vector<SyncStagedRef> kept;
    for (const auto& ref : SyncStagedRef::listFromJson(change.stagedRefsJson)) {
      // Only document files with a known hash are looked up. Other references stay staged and
      // produce neither a hit nor a miss line.
      const bool looked = ref.usage == QLatin1String("study_document_file") && !ref.sha256.isEmpty();
      std::optional<SyncBlob> cached;
      if (looked) cached = co_await _store.findCachedBlobByShaAsync(change.studySetId, ref.sha256);
      const QString subject = QStringLiteral("objectId=%1, baseRevision=%2, usage=%3, snapshotId=%4")
                                  .arg(change.objectId)
                                  .arg(change.baseRevision)
                                  .arg(ref.usage, ref.snapshotId);
      // A cache row without a blob id counts as a miss, since there would be nothing to refer to.
      if (cached && !cached->blobId.isEmpty()) {
        logPrepareBlob(change.studySetId, QStringLiteral("reuse_study_document_blob"), QStringLiteral("hit"),
                       QStringLiteral("%1, blobId=%2, sha=%3").arg(subject, cached->blobId, _shortSha(cached->sha256)));
        change.blobRefs.push_back({{"usage", ref.usage},
                                   {"blobId", cached->blobId},
                                   {"sha256", cached->sha256},
                                   {"localPath", ref.stagedPath},
                                   {"fileName", ref.fileName},
                                   {"mimeType", ref.mimeType}});
      } else {
        if (looked) {
          logPrepareBlob(change.studySetId, QStringLiteral("reuse_study_document_blob"), QStringLiteral("miss"),
                         QStringLiteral("%1, sha=%2").arg(subject, _shortSha(ref.sha256)));
        }
        kept.push_back(ref);
      }
    }
    // Only misses and unchecked references remain staged. If everything was a hit the list is
    // empty, and preparation then leaves the blob references added here as they are.
    change.stagedRefsJson = SyncStagedRef::listToJson(kept);
  }
  co_return changes;
}

QCoro::Task<std::vector<SyncPendingChange>> StudySetSyncService::_prepareBlobsForPendingChangesAsync(
    std::vector<SyncPendingChange> changes) {
  // The log call further down reads the front element, so an empty list has to leave here.
  if (changes.empty()) co_return changes;
  // Has to run before tasks are collected, because it removes the references that need no upload.
  changes = co_await _reuseCachedStudyDocumentBlobRefsAsync(std::move(changes));

  std::vector<UploadTask> tasks;
  std::set<QString> collected;
  for (const auto& change : changes) {
    if (change.operation == QLatin1String("delete")) continue;
    for (const auto& ref : SyncStagedRef::listFromJson(change.stagedRefsJson)) {
      // insert reports true only for a new key. Two changes that both stage snapshot s1 therefore
      // yield one task, and both read the result stored under s1.
      if (collected.insert(_stagedRefDedupKey(ref)).second) tasks.push_back({change, ref});
    }
  }
  logPrepareBlob(changes.front().studySetId, QStringLiteral("collect_staged_refs"), QStringLiteral("success"),
                 QStringLiteral("changeCount=%1, uniqueStagedRefs=%2, items=%3")
                     .arg(changes.size())
                     .arg(tasks.size())
                     .arg(formatUploadTasks(tasks)));
  if (tasks.empty()) co_return changes;

  // Workers share one cursor and one result map; the event loop runs them
  // one at a time between their awaits.
  QHash<QString, QMap<QString, QString>> results;
  size_t cursor = 0;
  std::exception_ptr firstFailure;
  // Each worker takes the next task until none is left. No await lies between the bounds check and
  // the increment, so two workers cannot take the same task.
  const auto worker = [&]() -> QCoro::Task<void> {
    while (cursor < tasks.size()) {
      const UploadTask& task = tasks[cursor++];
      // The outcome wrapper turns an exception into a value, so a failed upload is recorded here
      // instead of escaping from the worker.
      auto outcome = co_await tk::awaitOutcome(_uploadStagedRefAsync(task.change, task.ref));
      if (!outcome) {
        // Only the earliest failure is kept for the caller. The failing worker ends, while another
        // one still running goes on taking tasks.
        if (!firstFailure) firstFailure = outcome.error();
        co_return;
      }
      results.insert(_stagedRefDedupKey(task.ref), std::move(outcome).take());
    }
  };
  std::vector<tk::SharedTask<void>> workers;
  for (int i = 0; i < std::min<int>(kUploadConcurrency, static_cast<int>(tasks.size())); ++i) {
    workers.emplace_back(worker());
  }
  // All workers are awaited before the failure is rethrown, because they hold references to locals
  // of this frame. Leaving earlier would let a running upload touch destroyed data.
  for (auto& running : workers) co_await running;
  if (firstFailure) std::rethrow_exception(firstFailure);

  // Rebuilds the references of each change that still has staged files. With old references for
  // usages a and b and a staged file for b, the old a stays, the old b is dropped and the new b is
  // appended. Old references without a blob id are dropped too.
  for (auto& change : changes) {
    const auto staged = SyncStagedRef::listFromJson(change.stagedRefsJson);
    if (change.operation == QLatin1String("delete") || staged.empty()) continue;
    QSet<QString> stagedUsages;
    for (const auto& ref : staged) stagedUsages.insert(ref.usage);
    std::vector<QMap<QString, QString>> refs;
    for (const auto& ref : change.blobRefs) {
      if (!ref.value("blobId").isEmpty() && !stagedUsages.contains(ref.value("usage"))) refs.push_back(ref);
    }
    for (const auto& ref : staged) {
      const auto result = results.constFind(_stagedRefDedupKey(ref));
      // Every staged file was collected under this same key and all uploads succeeded by now, so a
      // missing result means the two passes disagree. Throwing keeps an incomplete reference list
      // from being returned.
      if (result == results.constEnd()) throw StateError(QStringLiteral("同步资源上传结果缺失：") + ref.stagedPath);
      QMap<QString, QString> blobRef = *result;
      blobRef.insert("usage", ref.usage);
      refs.push_back(std::move(blobRef));
    }
    change.blobRefs = std::move(refs);
  }
  co_return changes;
}

// A staged copy deleted behind the engine's back is written again from its
// source when the source still has the same content; an entry whose copy
// cannot be restored is marked failed and left out, so it does not hold
// back the rest of the journal.
QCoro::Task<std::vector<SyncPendingChange>> StudySetSyncService::_restoreMissingStagedCopiesAsync(
    std::vector<SyncPendingChange> changes, QStringList& quarantined) {
  std::vector<SyncPendingChange> kept;
  for (auto& change : changes) {
    bool restored = true;
    for (const auto& ref : SyncStagedRef::listFromJson(change.stagedRefsJson)) {
      // Deletions need no file content, so they pass through even when their staged copy is gone.
      if (change.operation == QLatin1String("delete") || QFile::exists(ref.stagedPath)) continue;
      // Reset for each missing file, so success with one file does not cover for the next. A
      // change is kept only if all its missing files came back.
      restored = false;
      auto sources = co_await tk::awaitOutcome(
          _resolveLocalFileRefsAsync(change.studySetId, change.objectType, _decodePayload(change.payloadJson)));
      // When the payload's local files cannot be resolved there is nothing to copy from, and the
      // change is quarantined.
      if (!sources) break;
      for (const auto& source : sources.value()) {
        if (source.usage != ref.usage || !QFile::exists(source.localPath)) continue;
        // The hash must equal the one recorded at staging. A source edited since then would
        // otherwise be uploaded as if it were the earlier snapshot.
        if ((co_await FileDigestCache::digestOfAsync(source.localPath)).sha256 != ref.sha256) continue;
        // The copy goes back to the recorded staged path, so the change's staged list stays valid
        // without being rewritten.
        co_await FileDigestCache::copyFileAsync(source.localPath, ref.stagedPath);
        restored = true;
        break;
      }
      if (!restored) break;
    }
    if (restored) {
      kept.push_back(std::move(change));
    } else {
      qDebug().noquote() << QStringLiteral("[SyncMissingFile] studySetId=%1, objectType=%2, objectId=%3, operation=%4, quarantined=true")
                                .arg(change.studySetId, change.objectType, change.objectId, change.operation);
      // Only the id is handed back; the change itself is absent from the returned list.
      quarantined << change.id;
    }
  }
  co_return kept;
}
