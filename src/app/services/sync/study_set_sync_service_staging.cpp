/*
 * Finds the local files a changed object names and puts copies of them in a staging directory, so
 * that a later push can send them as they were at the time of the edit. The payload's path fields
 * are resolved inside the set's folder, each file is hashed, and equal content within a set shares
 * one copy with a reference count. Staging an object is all or nothing: on a failure the
 * references already taken are given back and the error is rethrown. Pictures can skip the copying
 * when their pending entry or a cached server blob already covers the file.
 */
#include "services/sync/study_set_sync_service.h"

#include "services/sync/file_digest_cache.h"
#include "api/models/sync_wire_reading.h"
#include "toolkit/async/outcome.h"
#include "base/app_paths.h"
#include "base/stack_trace.h"
#include "utils/file_system_error.h"
#include "base/state_error.h"
#include "utils/study_set_file_path_resolver.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// The type may arrive as the number 1 or as the text "1", and both count. A missing type or any
// other JSON kind means no picture.
bool isPictureObject(const tk::Json& payload) {
  const auto it = payload.find("type");
  if (it == payload.end()) return false;
  return (it->is_number_integer() && it->get<qint64>() == 1) || (it->is_string() && it->get<std::string>() == "1");
}

// Reads the type as isPictureObject does, but looks for 0. A document without a type is not taken
// for a PDF, so a default of 0 must not be assumed here.
bool isPdfDocument(const tk::Json& payload) {
  const auto it = payload.find("type");
  if (it == payload.end()) return false;
  return (it->is_number_integer() && it->get<qint64>() == 0) || (it->is_string() && it->get<std::string>() == "0");
}

// Takes what follows the last dot, in lower case: "Scan.v2.PDF" gives ".pdf". A name without an
// extension gives an empty string, not a lone dot.
QString stagingSuffix(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

// A protected set's password hash and salt stay out of the log.
tk::Json withoutSecrets(tk::Json payload) {
  if (!payload.is_object()) return payload;
  for (auto it = payload.begin(); it != payload.end();) {
    const QString key = QString::fromStdString(it.key()).toLower();
    // Matching by part of the lowercased name catches keys such as "passwordHash" and
    // "passwordSalt" alike. Since erase returns the next position, the iterator is advanced only
    // when nothing was removed.
    if (key.contains(QLatin1String("password")) || key.contains(QLatin1String("token"))) it = payload.erase(it);
    else ++it;
  }
  return payload;
}

// Where each file of a document was looked for, so that one that did not
// reach the server can be followed.
void logDocumentRef(const QString& studySetId, const tk::Json& payload, const QString& usage, const QString& path) {
  const QString filePathName = sync_wire_reading::textAt(payload, "filePathName");
  const QString summary = StudySetSyncService::_payloadSummaryForLog(QStringLiteral("StudyDocument"),
                                                                     QString::fromStdString(payload.dump()));
  const bool file = usage == QLatin1String("study_document_file");
  qDebug().noquote() << QStringLiteral("[SyncBlobRefDiag] studySetId=%1, objectType=StudyDocument, objectId=%2, "
                                       "usage=%3, %4=%5, payload=%6")
                            .arg(studySetId, filePathName.isEmpty() ? QStringLiteral("-") : filePathName, usage,
                                 file ? QStringLiteral("documentPath") : QStringLiteral("coverPath"), path, summary);
}

}  // namespace

// Goes by the extension alone and never opens the file, so "photo.JPEG" is image/jpeg whatever it
// contains. Unlisted extensions fall back to the generic binary type.
QString StudySetSyncService::_guessMimeType(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("pdf")) return QStringLiteral("application/pdf");
  if (suffix == QLatin1String("png")) return QStringLiteral("image/png");
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (suffix == QLatin1String("webp")) return QStringLiteral("image/webp");
  if (suffix == QLatin1String("gif")) return QStringLiteral("image/gif");
  return QStringLiteral("application/octet-stream");
}

// A cheap test that spares most objects the directory lookup. A new object type with files needs
// an entry here as well as a branch in _resolveLocalFileRefsAsync; with only one of them its files
// are not staged.
bool StudySetSyncService::_mayReferToFiles(const QString& objectType, const tk::Json& payload) {
  static const QStringList alwaysNaming = {"StudySet", "StudyDocument", "DocCardContent", "ExPage"};
  if (alwaysNaming.contains(objectType)) return true;
  const bool pictureType = objectType == QLatin1String("TextOrPictureInfo") || objectType == QLatin1String("ReviewObject");
  return pictureType && isPictureObject(payload);
}

// Only files inside the set's folder are ever staged: a stored path that
// names anything else (a row from another device or a crafted import)
// fails the change instead of uploading that file.
QCoro::Task<std::vector<StudySetSyncService::LocalBlobRef>> StudySetSyncService::_resolveLocalFileRefsAsync(
    QString studySetId, QString objectType, tk::Json payload) {
  std::vector<LocalBlobRef> refs;
  if (payload.empty() || !_mayReferToFiles(objectType, payload)) co_return refs;
  // May be empty when the folder cannot be determined. The add helper then yields no reference,
  // and only a StudySet with a cover of its own treats that as an error.
  const std::optional<QString> directory = co_await _resolveStudySetDirAsync(studySetId, payload);
  // Adds one reference for a path field of the payload. An empty field adds nothing, and a path
  // that does not resolve inside the folder throws, which ends the staging of the whole object.
  const auto add = [&](const char* key, const char* usage) {
    const QString stored = sync_wire_reading::textAt(payload, key);
    if (stored.isEmpty() || !directory) return;
    const std::optional<QString> inside = StudySetFilePathResolver::resolveInside(stored, *directory);
    if (!inside) throw StateError(QStringLiteral("同步资源不在学习集目录内：") + stored);
    refs.push_back({QString::fromLatin1(usage), *inside, _guessMimeType(*inside)});
  };
  if (objectType == QLatin1String("StudySet")) {
    const QString cover = sync_wire_reading::textAt(payload, "coverPath");
    // A cover under "assets/" is not a file of the set's folder, so there is nothing to stage.
    // This has to be checked before the missing directory is treated as an error.
    if (cover.isEmpty() || cover.startsWith(QLatin1String("assets/"))) co_return refs;
    if (!directory) throw StateError(QStringLiteral("无法解析学习集封面目录：") + studySetId);
    add("coverPath", "study_set_cover");
  } else if (objectType == QLatin1String("StudyDocument")) {
    const std::size_t before = refs.size();
    // The document file is staged for PDFs only, while the cover is staged for every kind of
    // document.
    if (isPdfDocument(payload)) add("filePathName", "study_document_file");
    add("coverPathName", "study_document_cover");
    for (std::size_t i = before; i < refs.size(); ++i) logDocumentRef(studySetId, payload, refs[i].usage, refs[i].localPath);
  } else if (objectType == QLatin1String("TextOrPictureInfo")) {
    if (isPictureObject(payload)) add("data", "draw_object_picture");
  } else if (objectType == QLatin1String("DocCardContent")) {
    add("extractPicture", "doc_card_extract_picture");
  } else if (objectType == QLatin1String("ExPage")) {
    add("picturePath", "ex_page_picture");
  } else if (objectType == QLatin1String("ReviewObject")) {
    if (isPictureObject(payload)) add("data", "review_object_picture");
  }
  co_return refs;
}

// Returns the staged references in the order of the payload's files, which _sameStagedRefs depends
// on when it compares by position. A delete carries no files and returns at once.
QCoro::Task<std::vector<SyncStagedRef>> StudySetSyncService::_stageLocalFileRefsAsync(QString objectId,
                                                                                     QString objectType,
                                                                                     QString operation,
                                                                                     tk::Json payload,
                                                                                     QString studySetId) {
  std::vector<SyncStagedRef> staged;
  if (operation == QLatin1String("delete")) co_return staged;
  const std::vector<LocalBlobRef> refs = co_await _resolveLocalFileRefsAsync(studySetId, objectType, payload);
  if (refs.empty()) co_return staged;
  const QString object = QStringLiteral("studySetId=%1, objectType=%2, objectId=%3").arg(studySetId, objectType, objectId);
  QElapsedTimer elapsed;
  elapsed.start();
  qDebug().noquote() << QStringLiteral("[SyncStage] %1, stage=start, elapsedMs=0, status=start, localRefs=%2")
                            .arg(object)
                            .arg(refs.size());
  // Errors are kept here and the loop is left with break instead of a throw, because the rollback
  // below has to await and a catch handler cannot.
  std::exception_ptr failure;
  int reused = 0;
  qint64 totalSizeBytes = 0;
  for (const LocalBlobRef& ref : refs) {
    if (!QFile::exists(ref.localPath)) {
      const QString text = QString::fromStdString(withoutSecrets(payload).dump());
      qDebug().noquote() << QStringLiteral("[SyncStageMissingFile] %1, operation=%2, usage=%3, localPath=%4, payload=%5, payloadCompact=%6")
                                .arg(object, operation, ref.usage, ref.localPath,
                                     _payloadSummaryForLog(objectType, text), _compactPayloadForLog(text));
      failure = std::make_exception_ptr(FileSystemError(QStringLiteral("同步资源快照失败：文件不存在"), ref.localPath));
      break;
    }
    auto outcome = co_await tk::awaitOutcome(_stageOneFileAsync(ref, studySetId));
    if (!outcome) {
      failure = outcome.error();
      break;
    }
    StagedCopy copy = std::move(outcome).take();
    reused += copy.reused ? 1 : 0;
    totalSizeBytes += copy.sizeBytes;
    staged.push_back(std::move(copy.ref));
  }
  if (!failure) {
    qDebug().noquote() << QStringLiteral("[SyncStage] %1, stage=complete, elapsedMs=%2, status=success, localRefs=%3, "
                                         "stagedRefs=%4, reused=%5, copied=%6, totalSizeBytes=%7")
                              .arg(object)
                              .arg(elapsed.elapsed())
                              .arg(refs.size())
                              .arg(staged.size())
                              .arg(reused)
                              .arg(qsizetype(staged.size()) - reused)
                              .arg(totalSizeBytes);
    co_return staged;
  }
  if (!staged.empty()) {
    QStringList stagedIds;
    for (const SyncStagedRef& ref : staged) stagedIds << ref.snapshotId;
    qDebug().noquote() << QStringLiteral("[SyncStageRollback] %1, operation=%2, stagedIds=%3, error=%4")
                              .arg(object, operation, stagedIds.join(QLatin1Char(',')), StackTrace::message(failure));
  }
  // Gives back one reference for each file staged before the failure, reused copies included,
  // since those had their count raised too. Without this the counts would never fall to zero.
  co_await _store.releaseStagedRefsAsync(staged);
  std::rethrow_exception(failure);
}

// One copy per content within a set. A copy whose file vanished is written
// again at its own path, so the references that name it stay good.
QCoro::Task<StudySetSyncService::StagedCopy> StudySetSyncService::_stageOneFileAsync(LocalBlobRef ref,
                                                                                     QString studySetId) {
  // The digest identifies the content, so the same picture under two names in one set still ends
  // up as one staged copy.
  const FileDigest digest = co_await FileDigestCache::digestOfAsync(ref.localPath);
  const QString fileName = QFileInfo(ref.localPath).fileName();
  if (const auto existing = co_await _store.findStagedResourceByShaAsync(studySetId, digest.sha256)) {
    // The file is written back before the count is raised, so a failed copy does not leave a
    // reference too many.
    if (!QFile::exists(existing->stagedPath)) co_await FileDigestCache::copyFileAsync(ref.localPath, existing->stagedPath);
    co_await _store.incrementStagedResourceRefCountAsync(existing->snapshotId);
    // Snapshot, path and MIME type come from the copy that exists, but the usage and file name are
    // those of the present reference, as they can differ between users of the same content.
    co_return StagedCopy{{ref.usage, existing->snapshotId, existing->stagedPath, fileName, existing->mimeType,
                          digest.sha256},
                         true, digest.sizeBytes};
  }
  const QString snapshotId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString directory = co_await AppPaths::syncStagingDirectoryAsync();
  // The random id as name keeps copies apart in the staging directory, even when their source
  // files are called the same.
  const QString stagedPath = QDir(directory).filePath(snapshotId + stagingSuffix(ref.localPath));
  co_await FileDigestCache::copyFileAsync(ref.localPath, stagedPath);
  // Saved only after the copy succeeded, so no record points to a file that was never written. The
  // count starts at 1 for the reference returned here.
  co_await _store.saveStagedResourceAsync(
      {snapshotId, studySetId, digest.sha256, ref.mimeType, digest.sizeBytes, stagedPath, 1});
  co_return StagedCopy{{ref.usage, snapshotId, stagedPath, fileName, ref.mimeType, digest.sha256}, false,
                       digest.sizeBytes};
}

// Compares snapshot ids position by position, so the same copies in another order count as
// different.
bool StudySetSyncService::_sameStagedRefs(const std::vector<SyncStagedRef>& a, const std::vector<SyncStagedRef>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].snapshotId != b[i].snapshotId) return false;
  }
  return true;
}

// A picture that was only moved, scaled or restyled keeps the files of its
// pending entry, or a blob the server already holds, and copies nothing.
QCoro::Task<std::optional<StudySetSyncService::StagedFiles>>
StudySetSyncService::_tryReuseBlobRefsForLightweightUpdateAsync(std::optional<SyncPendingChange> existing,
                                                                QString objectType, QString operation,
                                                                tk::Json payload, QString studySetId) {
  // An empty result means that nothing can be reused, which is different from a result with files.
  // Only picture objects that are not being deleted qualify.
  if (objectType != QLatin1String("TextOrPictureInfo") || operation == QLatin1String("delete") ||
      !isPictureObject(payload)) {
    co_return std::nullopt;
  }
  if (existing) {
    StagedFiles files{existing->blobRefs, SyncStagedRef::listFromJson(existing->stagedRefsJson)};
    // An entry that has neither blob nor staged references gives nothing to keep, so the search
    // goes on with the cached blobs.
    if (!files.blobRefs.empty() || !files.stagedRefs.empty()) co_return files;
  }
  const std::vector<LocalBlobRef> refs = co_await _resolveLocalFileRefsAsync(studySetId, objectType, payload);
  if (refs.size() != 1 || !QFile::exists(refs.front().localPath)) co_return std::nullopt;
  const LocalBlobRef& ref = refs.front();
  const FileDigest digest = co_await FileDigestCache::digestOfAsync(ref.localPath);
  std::optional<SyncBlob> cached = co_await _store.findCachedBlobAsync(studySetId, ref.localPath, digest.sha256);
  // The lookup by path and hash comes first; the one by hash alone also finds content cached under
  // another path, such as a picture that was renamed.
  if (!cached) cached = co_await _store.findCachedBlobByShaAsync(studySetId, digest.sha256);
  if (!cached || cached->blobId.isEmpty()) co_return std::nullopt;
  // The path is kept for local use and blanked by toWirePayload before the change is sent.
  QMap<QString, QString> blobRef = {{"usage", ref.usage},
                                    {"blobId", cached->blobId},
                                    {"sha256", cached->sha256},
                                    {"localPath", ref.localPath},
                                    {"fileName", QFileInfo(ref.localPath).fileName()},
                                    {"mimeType", ref.mimeType}};
  co_return StagedFiles{{blobRef}, {}};
}
