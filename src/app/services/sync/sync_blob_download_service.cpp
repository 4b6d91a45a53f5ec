/*
 * Downloads the blobs that pulled changes refer to, verifies them and writes their local paths
 * into the payloads. materializeAsync takes the references of one change in turn, while
 * materializeBatchAsync plans all tasks, fetches their addresses in one call and runs several
 * target paths at once. Both end in _downloadToFileSerialAsync, which allows one running download
 * per path across the process. _downloadToFileAsync then transfers to a temporary file, checks it
 * and renames it into place. The shared state has no locks and relies on the coroutines taking
 * turns on one thread's event loop.
 */
#include "services/sync/sync_blob_download_service.h"

#include "api/http/reply_timeouts.h"
#include "api/http/transport_error.h"
#include "api/sync_api.h"
#include "services/sync/file_digest_cache.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/loop_slice.h"
#include "toolkit/async/outcome.h"
#include "toolkit/async/shared_task.h"
#include "utils/external_url_policy.h"
#include "utils/file_system_error.h"
#include "base/state_error.h"

#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cmath>
#include <set>

namespace {

// Caps what the reply holds in memory when the disk is slower than the network; once it is full,
// Qt reads no more from the socket until drain empties it.
constexpr qint64 kBlobReadBufferBytes = 8 * 1024 * 1024;
// The same string as kBlobDocumentUsage in sync_blob_download_paths.cpp: the PDF checks here and
// the choice of folder there both depend on it.
const QString kBlobDocumentFileUsage = QStringLiteral("study_document_file");
const QString kBlobReceivingStage = QStringLiteral("正在下载同步文件");
const QString kBlobFinishedStage = QStringLiteral("正在下载同步文件资源");

// One "[SyncBlobDownload]" line: the fixed keys, then those present.
struct BlobLogLine {
  QString studySetId, blobId, usage, objectType, objectId, stage;
  qint64 elapsedMs = 0;
  QString status;
  QString host;
  // Optional, so that a known zero differs from an absent value: progress lines print totalBytes=0
  // when the length is unknown.
  std::optional<qint64> receivedBytes, totalBytes, httpStatusCode;
  QString localPath;
  std::optional<qint64> fileSizeBytes;
  QString extra;
  std::exception_ptr error;

  void write() const {
    QStringList parts = {
        QStringLiteral("studySetId=") + studySetId, QStringLiteral("blobId=") + blobId,
        QStringLiteral("usage=") + usage,          QStringLiteral("objectType=") + objectType,
        QStringLiteral("objectId=") + objectId,    QStringLiteral("stage=") + stage,
        QStringLiteral("elapsedMs=%1").arg(elapsedMs), QStringLiteral("status=") + status};
    if (!host.isEmpty()) parts << QStringLiteral("downloadUrlHost=") + host;
    if (receivedBytes) parts << QStringLiteral("receivedBytes=%1").arg(*receivedBytes);
    if (totalBytes) parts << QStringLiteral("totalBytes=%1").arg(*totalBytes);
    if (httpStatusCode) parts << QStringLiteral("httpStatusCode=%1").arg(*httpStatusCode);
    if (!localPath.isEmpty()) parts << QStringLiteral("localPath=") + localPath;
    if (fileSizeBytes) parts << QStringLiteral("fileSizeBytes=%1").arg(*fileSizeBytes);
    if (!extra.isEmpty()) parts << extra;
    if (error) parts << errorFields(error);
    qDebug().noquote() << QStringLiteral("[SyncBlobDownload] ") + parts.join(QStringLiteral(", "));
  }

  // Rethrows the stored exception to learn its type, and swallows it again. Static because
  // _fetchDownloadUrlsAsync needs the same text without a log line of its own.
  static QString errorFields(std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& failure) {
      return QStringLiteral("errorType=%1, errorMessage=%2")
          .arg(QString::fromLatin1(typeid(failure).name()), QString::fromUtf8(failure.what()));
    } catch (...) {
      return QStringLiteral("errorType=unknown, errorMessage=");
    }
  }
};

// The line of one blob of a task, at one stage.
template <typename BlobTask>
BlobLogLine blobLine(const BlobTask& task, const QString& stage, const QString& status) {
  BlobLogLine line;
  line.studySetId = task.studySetId;
  line.blobId = task.blobId;
  line.usage = task.usage;
  line.objectType = task.objectType;
  line.objectId = task.objectId;
  line.stage = stage;
  line.status = status;
  return line;
}

// Only the host is logged, which keeps the path and query of a download address out of the log.
QString blobSafeHost(const QString& url) {
  const QUrl parsed(url);
  return parsed.isValid() ? parsed.host() : QString();
}

// A missing file counts as 0 bytes, which is what the failure line shows once the temporary file
// has been deleted.
qint64 blobSafeFileLength(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : 0;
}

// A failed removal is not reported here; for a target file it shows up later, when the rename
// finds the name taken.
void deleteBlobFileIfExists(const QString& path) {
  if (QFile::exists(path)) QFile::remove(path);
}

// Rounds down to a few marks so that a download logs a handful of lines: 0.6 gives 50, 0.999 gives
// 75, and 0.005 gives 1, as it has started but not reached a full percent.
int blobKnownTotalMark(double fraction) {
  const int percent = int(std::floor(fraction * 100));
  if (percent >= 100) return 100;
  if (percent >= 75) return 75;
  if (percent >= 50) return 50;
  if (percent >= 25) return 25;
  return fraction > 0 ? 1 : 0;
}

// The downloads running in the process, by normalised target path.
struct RunningBlobDownload {
  // Tells this entry from a later one under the same path, so that a finished download removes
  // only itself.
  quint64 id = 0;
  tk::SharedTask<void> task;
};
// Shared by all instances of the service, since two of them may target the same file. The hash has
// no lock, so it must be used from one thread only.
QHash<QString, RunningBlobDownload>& runningBlobDownloads() {
  static QHash<QString, RunningBlobDownload> running;
  return running;
}

}  // namespace

SyncBlobDownloadService::SyncBlobDownloadService() : SyncBlobDownloadService(Options{}) {}

SyncBlobDownloadService::SyncBlobDownloadService(Options options)
    : _options(options), _network(std::make_unique<QNetworkAccessManager>()) {}

SyncBlobDownloadService::~SyncBlobDownloadService() = default;

// References without a blob id or a usage are dropped silently, and a delete or an empty payload
// yields none at all. A missing digest is not filtered here; _prepareTask throws for it.
std::vector<SyncBlobDownloadService::Ref> SyncBlobDownloadService::_takingPartRefs(const PulledSyncChange& change,
                                                                                   const tk::Json& payload) {
  std::vector<Ref> refs;
  if (change.blobRefs.empty() || isDeleteOperation(change.operation) || payload.empty()) return refs;
  for (const auto& ref : change.blobRefs) {
    if (!ref.value(QStringLiteral("blobId")).isEmpty() && !_resolveUsage(ref, change.objectType).isEmpty()) {
      refs.push_back(ref);
    }
  }
  return refs;
}

// Fixes the target path before anything is fetched, so a forbidden path fails a batch before its
// first request. changeIndex leads a finished batch task back to its payload.
SyncBlobDownloadService::_BlobMaterializeTask SyncBlobDownloadService::_prepareTask(int changeIndex, const Ref& ref,
                                                                                    const PulledSyncChange& change,
                                                                                    const tk::Json& payload,
                                                                                    const QString& studySetDir) {
  // An unverified file could be anything the storage hands out, so a
  // reference without its digest fails the change.
  if (ref.value(QStringLiteral("sha256")).isEmpty()) {
    throw StateError(QStringLiteral("同步文件缺少哈希校验值：") + change.objectType + QLatin1Char('/') + change.objectId);
  }
  const QString usage = _resolveUsage(ref, change.objectType);
  return {changeIndex,      ref,
          ref.value(QStringLiteral("blobId")), usage,
          change.studySetId, change.objectId,
          change.objectType, _resolveLocalPath(ref, change.objectType, payload, studySetDir, usage)};
}

// Works on a parsed copy of the payload. A failed download throws out of here, so the caller never
// receives a partly rewritten change.
QCoro::Task<PulledSyncChange> SyncBlobDownloadService::materializeAsync(PulledSyncChange change, OnProgress onProgress,
                                                                        QString studySetDir) {
  tk::Json payload = change.payload();
  bool changed = false;
  const auto refs = _takingPartRefs(change, payload);
  for (const auto& ref : refs) {
    // Prepared inside the loop, so the path choice sees what earlier references have already
    // written to the payload.
    const _BlobMaterializeTask task = _prepareTask(0, ref, change, payload, studySetDir);
    const QString localPath = co_await _downloadRefAsync(task, onProgress);
    if (!localPath.isEmpty() &&
        _rewritePayloadPath(payload, localPath, change.objectType, studySetDir, task.usage)) {
      changed = true;
    }
  }
  // Runs after the downloads, so it judges the rewritten paths and not the ones that were
  // received.
  if (!isDeleteOperation(change.operation) && _clearRefusedPayloadPaths(payload, change.objectType)) changed = true;
  if (!changed) co_return change;
  PulledSyncChange rewritten = change;
  rewritten.rewritePayload(payload);
  co_return rewritten;
}

// Returns task.localPath on success and throws otherwise. The task is passed by value because the
// coroutine outlives the caller's expression when it suspends.
QCoro::Task<QString> SyncBlobDownloadService::_downloadRefAsync(_BlobMaterializeTask task, OnProgress onProgress) {
  QDir().mkpath(QFileInfo(task.localPath).absolutePath());
  // Checked before the address is requested, so a file that is already present costs no network
  // call.
  if (co_await _isUsableExistingFileAsync(task.localPath, task.ref.value(QStringLiteral("sha256")), task.usage)) {
    BlobLogLine line = blobLine(task, QStringLiteral("reuse_existing_file"), QStringLiteral("success"));
    line.localPath = task.localPath;
    line.fileSizeBytes = blobSafeFileLength(task.localPath);
    line.write();
    co_return task.localPath;
  }
  QElapsedTimer stopwatch;
  stopwatch.start();
  blobLine(task, QStringLiteral("fetch_download_url"), QStringLiteral("start")).write();
  const BlobDownloadUrl address = co_await SyncApi::fetchBlobDownloadUrlAsync(task.blobId);
  BlobLogLine fetched = blobLine(task, QStringLiteral("fetch_download_url"), QStringLiteral("success"));
  fetched.elapsedMs = stopwatch.elapsed();
  fetched.host = blobSafeHost(address.downloadUrl);
  fetched.write();
  co_await _downloadToFileSerialAsync(address.downloadUrl, task, onProgress);
  co_return task.localPath;
}

// Works in four steps: plan tasks from all changes, fetch the addresses, download by target path,
// write the payloads back. The changes are edited in place and returned in their original order.
QCoro::Task<std::vector<PulledSyncChange>> SyncBlobDownloadService::materializeBatchAsync(
    std::vector<PulledSyncChange> changes, OnProgress onProgress, QString studySetDir) {
  if (changes.empty()) co_return changes;
  // Keeps each payload parsed while its tasks run, because several tasks may write to the same
  // one; it is serialised once, at the end.
  std::map<int, tk::Json> payloads;
  std::set<int> changedIndexes;
  std::vector<_BlobMaterializeTask> tasks;
  // A whole snapshot is read with the event loop turning in between.
  tk::LoopSlice slice;
  for (int index = 0; index < int(changes.size()); ++index) {
    co_await slice.turn();
    if (!_mayNameFiles(changes[index])) continue;
    tk::Json payload = changes[index].payload();
    const auto refs = _takingPartRefs(changes[index], payload);
    // Without downloads to wait for, the payload can be cleared and written back at once, and its
    // parsed copy need not be kept.
    if (refs.empty()) {
      if (!isDeleteOperation(changes[index].operation) && _clearRefusedPayloadPaths(payload, changes[index].objectType)) {
        changes[index].rewritePayload(payload);
      }
      continue;
    }
    // Has to come before the move on the next line, because _prepareTask still reads the payload.
    for (const auto& ref : refs) tasks.push_back(_prepareTask(index, ref, changes[index], payload, studySetDir));
    payloads.emplace(index, std::move(payload));
  }
  // Changes cleared in the loop above are already updated in place, so this early return keeps
  // them.
  if (tasks.empty()) co_return changes;

  QStringList blobIds;
  for (const auto& task : tasks) {
    // Several tasks may need the same blob; its address is requested once and shared.
    if (!blobIds.contains(task.blobId)) blobIds << task.blobId;
  }
  const QHash<QString, BlobDownloadUrl> addresses = co_await _fetchDownloadUrlsAsync(blobIds);

  // Tasks of one target path form a group and run one after another.
  std::vector<std::vector<int>> groups;
  // Maps a target path to its index in groups. Tasks with the paths A, B, A give the groups {0, 2}
  // and {1}: A's two files never download together, while B can run beside them.
  QHash<QString, size_t> groupOfPath;
  for (int index = 0; index < int(tasks.size()); ++index) {
    const auto found = groupOfPath.constFind(tasks[index].localPath);
    if (found != groupOfPath.constEnd()) {
      groups[*found].push_back(index);
      continue;
    }
    // The size before the push is the index the new group is about to get.
    groupOfPath.insert(tasks[index].localPath, groups.size());
    groups.push_back({index});
  }

  // Workers share one cursor; the event loop runs them one at a time
  // between their awaits.
  size_t cursor = 0;
  // Counts finished tasks, not groups, to match total.
  int completed = 0;
  const double total = double(tasks.size());
  std::exception_ptr firstFailure;
  const auto report = [&](double fraction, const QString& stage) {
    if (onProgress) onProgress(std::clamp(fraction, 0.0, 1.0), stage);
  };
  const auto worker = [&]() -> QCoro::Task<void> {
    while (cursor < groups.size()) {
      // The range expression runs once, before any await, so the cursor has moved on before
      // another worker can look at it and no group is taken twice.
      for (const int index : groups[cursor++]) {
        const _BlobMaterializeTask& task = tasks[index];
        const auto address = addresses.constFind(task.blobId);
        const OnProgress inner = [&](double fileFraction, const QString&) {
          // With 3 of 10 tasks done and this file half received, the report is (3 + 0.5) / 10 =
          // 0.35. Other files under way count only once they finish.
          report((completed + fileFraction) / total, kBlobReceivingStage);
        };
        // A missing address is passed on as nullopt instead of failing here, because a usable file
        // on disk makes it unnecessary.
        auto outcome = co_await tk::awaitOutcome(_downloadPreparedRefAsync(
            task, address == addresses.constEnd() ? std::nullopt : std::optional(*address), inner));
        if (!outcome) {
          // Only the first failure is kept. This worker stops, while the others carry on with the
          // remaining groups.
          if (!firstFailure) firstFailure = outcome.error();
          co_return;
        }
        if (_rewritePayloadPath(payloads[task.changeIndex], task.localPath, task.objectType, studySetDir,
                                task.usage)) {
          changedIndexes.insert(task.changeIndex);
        }
        ++completed;
        report(completed / total, kBlobFinishedStage);
      }
    }
  };
  std::vector<tk::SharedTask<void>> workers;
  // No more workers than groups: with a limit of 4 and 2 target paths, 2 are created.
  const int workerCount = std::min<int>(_options.maxConcurrentPaths, int(groups.size()));
  for (int i = 0; i < workerCount; ++i) workers.emplace_back(worker());
  // All workers exist before the first is awaited, so their downloads overlap. They use this
  // function's locals by reference, so each has to end before the function does.
  for (auto& running : workers) co_await running;
  // Thrown before the write-back below, so a failed batch returns no changes. Files that were
  // already moved into place stay there and can be reused next time.
  if (firstFailure) std::rethrow_exception(firstFailure);

  for (auto& [index, payload] : payloads) {
    // Covers the changes that had references; those without were handled while planning.
    if (_clearRefusedPayloadPaths(payload, changes[index].objectType)) changedIndexes.insert(index);
  }
  for (const int index : changedIndexes) changes[index].rewritePayload(payloads[index]);
  co_return changes;
}

// Ids the server leaves out are simply absent from the result, and _downloadPreparedRefAsync
// decides whether that matters. If a blob id is returned twice, the later item wins.
QCoro::Task<QHash<QString, BlobDownloadUrl>> SyncBlobDownloadService::_fetchDownloadUrlsAsync(QStringList blobIds) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const auto line = [&](const QString& status, const QString& extra) {
    QString text = QStringLiteral("[SyncBlobDownload] stage=fetch_download_urls, elapsedMs=%1, status=%2, blobCount=%3")
                       .arg(stopwatch.elapsed())
                       .arg(status)
                       .arg(blobIds.size());
    if (!extra.isEmpty()) text += QStringLiteral(", ") + extra;
    qDebug().noquote() << text;
  };
  line(QStringLiteral("start"), {});
  auto outcome = co_await tk::awaitOutcome(SyncApi::fetchBlobDownloadUrlsAsync(blobIds));
  if (!outcome) {
    line(QStringLiteral("failure"), BlobLogLine::errorFields(outcome.error()));
    std::rethrow_exception(outcome.error());
  }
  QHash<QString, BlobDownloadUrl> addresses;
  for (auto& item : std::move(outcome).take().items) addresses.insert(item.blobId, item);
  line(QStringLiteral("success"), QStringLiteral("returnedCount=%1").arg(addresses.size()));
  co_return addresses;
}

// The batch counterpart of _downloadRefAsync, with the address already fetched. A missing or empty
// address is an error only after the check for an existing file has failed.
QCoro::Task<void> SyncBlobDownloadService::_downloadPreparedRefAsync(_BlobMaterializeTask task,
                                                                     std::optional<BlobDownloadUrl> address,
                                                                     OnProgress innerProgress) {
  QDir().mkpath(QFileInfo(task.localPath).absolutePath());
  if (co_await _isUsableExistingFileAsync(task.localPath, task.ref.value(QStringLiteral("sha256")), task.usage)) {
    BlobLogLine line = blobLine(task, QStringLiteral("reuse_existing_file"), QStringLiteral("success"));
    line.localPath = task.localPath;
    line.fileSizeBytes = blobSafeFileLength(task.localPath);
    line.write();
    co_return;
  }
  if (!address || address->downloadUrl.isEmpty()) {
    throw StateError(QStringLiteral("云端文件下载地址缺失：") + task.blobId);
  }
  co_await _downloadToFileSerialAsync(address->downloadUrl, task, innerProgress);
}

// Lets one download at a time write to a path, since all downloads of that path share one
// temporary file name.
QCoro::Task<void> SyncBlobDownloadService::_downloadToFileSerialAsync(QString url, _BlobMaterializeTask task,
                                                                      OnProgress onProgress) {
  const QString key = QDir::cleanPath(task.localPath);
  auto& running = runningBlobDownloads();
  // Looks the key up afresh on each pass: during the await the entry may have gone, or another
  // waiter may have registered its own download.
  for (auto found = running.find(key); found != running.end(); found = running.find(key)) {
    // A copy, because the entry in the hash is erased when that download ends.
    const tk::SharedTask<void> other = found->task;
    co_await other;
    // The other download may have been for different content. Only a file that matches this task's
    // digest is reused; otherwise the loop goes on until this task gets its turn.
    if (co_await _isUsableExistingFileAsync(task.localPath, task.ref.value(QStringLiteral("sha256")), task.usage)) {
      BlobLogLine line = blobLine(task, QStringLiteral("reuse_after_wait_download"), QStringLiteral("success"));
      line.localPath = task.localPath;
      line.fileSizeBytes = blobSafeFileLength(task.localPath);
      line.write();
      co_return;
    }
  }
  static quint64 nextId = 0;
  const quint64 id = ++nextId;
  tk::SharedTask<void> download(_downloadToFileAsync(url, task, onProgress));
  // No await stands between the last lookup and this insert, so two waiters can't both find the
  // path free.
  running.insert(key, {id, download});
  // The task is a parameter and not a capture: parameters live in the coroutine's frame, while
  // captures would go with the temporary lambda. Holding the outcome lets the entry be removed
  // before a failure is passed on.
  auto outcome = co_await tk::awaitOutcome([](tk::SharedTask<void> shared) -> QCoro::Task<void> {
    co_await shared;
  }(download));
  // Done on success and failure alike, so a failed download doesn't keep its path occupied.
  if (const auto found = running.find(key); found != running.end() && found->id == id) running.erase(found);
  outcome.rethrowIfFailed();
}

// Nothing reaches the target name before the status, the PDF header where it applies, and the
// digest have all passed. Must not run twice at once for one path.
QCoro::Task<void> SyncBlobDownloadService::_downloadToFileAsync(QString url, _BlobMaterializeTask task,
                                                                OnProgress onProgress) {
  const QString tempPath = task.localPath + QStringLiteral(".download");
  // Removes what an interrupted run left behind; a transfer starts from the first byte and never
  // resumes.
  deleteBlobFileIfExists(tempPath);
  QElapsedTimer stopwatch;
  stopwatch.start();
  BlobLogLine base = blobLine(task, QStringLiteral("qiniu_download"), QStringLiteral("start"));
  base.host = blobSafeHost(url);
  base.write();
  // Takes a copy, so base keeps its start status and serves as the template for each later line.
  const auto stamped = [&](BlobLogLine line) {
    line.elapsedMs = stopwatch.elapsed();
    return line;
  };

  // The outcome is unpacked inside the try, so a failed transfer goes through the same cleanup and
  // logging as a failed check.
  auto outcome = co_await tk::awaitOutcome(_transferAsync(QUrl(url), task, tempPath, onProgress));
  try {
    const Transfer transfer = std::move(outcome).take();
    // Answers such as 404 arrive here. No answer and statuses from 500 up have already been thrown
    // by _transferAsync.
    if (transfer.httpStatus < 200 || transfer.httpStatus > 299) {
      BlobLogLine refused = stamped(base);
      refused.status = QStringLiteral("failure");
      refused.httpStatusCode = transfer.httpStatus;
      refused.fileSizeBytes = blobSafeFileLength(tempPath);
      deleteBlobFileIfExists(tempPath);
      refused.write();
      throw StateError(QStringLiteral("云端文件下载失败：HTTP %1").arg(transfer.httpStatus));
    }
    BlobLogLine received = stamped(base);
    received.status = QStringLiteral("success");
    received.httpStatusCode = transfer.httpStatus;
    received.fileSizeBytes = blobSafeFileLength(tempPath);
    received.write();
    // The header check reads five bytes and so comes before the hash of the whole file. A document
    // that isn't a PDF is refused even if its digest would match.
    if (task.usage == kBlobDocumentFileUsage) {
      const bool isPdf = _hasPdfHeader(tempPath);
      BlobLogLine validated = stamped(base);
      validated.stage = QStringLiteral("pdf_validate");
      validated.status = isPdf ? QStringLiteral("success") : QStringLiteral("failure");
      validated.extra = QStringLiteral("hasPdfHeader=%1").arg(isPdf ? "true" : "false");
      validated.write();
      if (!isPdf) throw StateError(QStringLiteral("云端 PDF 文件下载后校验失败，请重新同步源设备文件"));
    }
    // Hashed on a worker once written, so that the transfers of a batch
    // never wait for one another's hashing.
    const FileDigest digest = co_await FileDigestCache::freshDigestOfAsync(tempPath);
    // The reference's digest is lowered first, so a difference in letter case alone doesn't fail
    // the file.
    if (digest.sha256 != task.ref.value(QStringLiteral("sha256")).toLower()) {
      throw StateError(QStringLiteral("同步文件哈希校验失败：") + task.objectType + QLatin1Char('/') + task.objectId);
    }
    // QFile::rename doesn't overwrite, so the old file has to go first. This happens only after
    // all checks, so a bad download leaves the previous file in place.
    deleteBlobFileIfExists(task.localPath);
    if (!QFile::rename(tempPath, task.localPath)) {
      throw FileSystemError(QStringLiteral("同步文件无法移入目标位置"), task.localPath);
    }
    BlobLogLine renamed = stamped(base);
    renamed.stage = QStringLiteral("rename_temp_file");
    renamed.status = QStringLiteral("success");
    renamed.localPath = task.localPath;
    renamed.fileSizeBytes = blobSafeFileLength(task.localPath);
    renamed.write();
  } catch (...) {
    // Reached by every failure above, including a refused status, which therefore logs two failure
    // lines. The original exception is rethrown unchanged.
    deleteBlobFileIfExists(tempPath);
    BlobLogLine failed = stamped(base);
    failed.status = QStringLiteral("failure");
    failed.fileSizeBytes = blobSafeFileLength(tempPath);
    failed.error = std::current_exception();
    failed.write();
    throw;
  }
}

// Streams the response body into tempPath and returns the status if it is below 500. Judging that
// status and removing the file on failure are left to the caller.
QCoro::Task<SyncBlobDownloadService::Transfer> SyncBlobDownloadService::_transferAsync(QUrl url,
                                                                                       _BlobMaterializeTask task,
                                                                                       QString tempPath,
                                                                                       OnProgress onProgress) {
  const QString method = QStringLiteral("GET");
  // Storage addresses come from the server; anything but https (plain http
  // on a loopback host) could read local files or reach other services.
  if (!external_url_policy::isAllowed(url)) {
    throw TransportError(TransportError::Kind::unknown, method, url.host(),
                         QStringLiteral("unsupported download address scheme: ") + url.scheme());
  }
  QFile file(tempPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemError(QStringLiteral("同步文件无法写入"), tempPath);
  }
  QNetworkRequest request(url);
  // Redirects are followed, but not from https to plain http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // deleteLater leaves the deletion to the event loop, as Qt requires for a reply that may still
  // be delivering a signal.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(_network->get(request),
                                                                [](QNetworkReply* r) { r->deleteLater(); });
  reply->setReadBufferSize(kBlobReadBufferBytes);
  const auto idle = _options.idleTimeout;
  auto* timeouts = new ReplyTimeouts(reply.get(), {idle, idle, idle}, false);

  QElapsedTimer stopwatch;
  stopwatch.start();
  qint64 received = 0;
  // A signal handler can't throw into this coroutine, so drain records the failure here and
  // aborts; it is raised once the reply has finished.
  bool writeFailed = false;
  std::set<int> loggedMarks;
  // Gives 0 while no status has arrived, which later stands for "no answer".
  const auto status = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  const auto logProgress = [&](qint64 total, const QString& extra) {
    BlobLogLine line = blobLine(task, QStringLiteral("qiniu_download_progress"), QStringLiteral("progress"));
    line.elapsedMs = stopwatch.elapsed();
    line.receivedBytes = received;
    line.totalBytes = total;
    line.extra = extra;
    line.write();
  };
  // Empties the reply's buffer on each readyRead and once more at the end. The bytes are read even
  // when the status is refused, but then dropped, so an error page never lands in the file.
  const auto drain = [&] {
    // An aborted reply is closed and can no longer be read.
    if (!reply->isOpen()) return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || status() < 200 || status() > 299 || writeFailed) return;
    // A short write, as on a full disk, counts as a failure just like an error result of -1.
    if (file.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
      return;
    }
    received += chunk.size();
    // A redirect's length can outlive it on the reply when the final answer
    // streams without one; a length below what arrived is none.
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const qint64 total = length >= received ? length : 0;
    // With a known total the mark is a percentage step: 200 of 800 bytes gives 25. Without one it
    // is the number of whole MiB, so 3.5 MiB gives 3.
    const int mark = total > 0 ? blobKnownTotalMark(double(received) / double(total)) : int(received / (1024 * 1024));
    if (onProgress) onProgress(total > 0 ? std::clamp(double(received) / double(total), 0.0, 1.0) : 0.0, kBlobReceivingStage);
    // insert reports true only for a new mark, so each is logged once. With an unknown total
    // nothing is logged before the first full MiB.
    if ((total > 0 || mark > 0) && loggedMarks.insert(mark).second) {
      logProgress(total > 0 ? total : 0, total > 0 ? QStringLiteral("progressPercent=%1").arg(mark)
                                                   : QStringLiteral("progressMiB=%1").arg(mark));
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
  // A reply that has already finished won't emit the signal again, and waiting for it would never
  // end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  // Picks up bytes that were still buffered after the last readyRead.
  drain();
  // Flushes the file, so the caller measures, hashes and renames the complete content.
  file.close();
  // Comes first because drain aborted the reply itself, which would otherwise look like a network
  // fault.
  if (writeFailed) throw FileSystemError(QStringLiteral("同步文件无法写入"), tempPath);
  // Tested before the status: a download that stalled halfway may already carry a 200 and would
  // pass for complete.
  if (const auto reason = timeouts->abortReason()) {
    throw TransportError(*reason, method, url.host(), QStringLiteral("the download stalled"));
  }
  // Any status below 500 is an answer the caller judges; no answer, or a
  // server failure, is a transport error.
  const int answered = status();
  // A body cut short after a 200 still passes here; the digest comparison in _downloadToFileAsync
  // is what refuses it.
  if (answered == 0 || answered >= 500) {
    throw TransportError(answered == 0 ? TransportError::Kind::connectionError : TransportError::Kind::badResponse,
                         method, url.host(),
                         answered == 0 ? reply->errorString() : QStringLiteral("the server answered HTTP %1").arg(answered));
  }
  co_return Transfer{answered};
}

// Runs the cheap tests first and hashes last. An empty file is never usable, and one whose digest
// can't be computed counts as unusable, so it is downloaded again instead of failing the sync.
QCoro::Task<bool> SyncBlobDownloadService::_isUsableExistingFileAsync(QString path, QString sha256, QString usage) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() <= 0) co_return false;
  if (usage == kBlobDocumentFileUsage && !_hasPdfHeader(path)) co_return false;
  if (sha256.isEmpty()) co_return true;
  auto digest = co_await tk::awaitOutcome(FileDigestCache::digestOfAsync(path));
  co_return digest && std::move(digest).take().sha256 == sha256.toLower();
}

// Looks only at the first five bytes. A file that is shorter or can't be opened gives false, like
// one with other content.
bool SyncBlobDownloadService::_hasPdfHeader(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(5) == QByteArrayLiteral("%PDF-");
}
