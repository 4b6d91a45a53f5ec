#pragma once

#include "api/models/blob_download_url.h"
#include "api/models/pulled_sync_change.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

// Puts the files that pulled changes name into the study set's folder on
// this device (documents in the folder itself, everything else under
// resources/<usage>/), verifies each against its digest and rewrites the
// payload's path field to the local copy, relative to the folder. A file
// is written to "<path>.download" and renamed only once verified; files
// already present and verified are reused. Downloads into one path are
// serialised across the process.
//
// Paths from the server never leave the study-set folder: every name goes
// through the same segment test as a payload path, and the final path must
// lie strictly inside the folder (inside resources/<usage> for all but
// documents). A reference without a digest fails its change, and only
// https addresses (plain http on a loopback host) are fetched.
class SyncBlobDownloadService {
 public:
  using Ref = QMap<QString, QString>;
  // (fraction 0..1, stage text)
  using OnProgress = std::function<void(double, const QString&)>;

  struct Options {
    // A transfer that receives nothing for this long fails as a transport
    // error, so a stalled server cannot hold a pull for ever.
    std::chrono::milliseconds idleTimeout{60000};
    int maxConcurrentPaths = 3;
  };

  SyncBlobDownloadService();
  explicit SyncBlobDownloadService(Options options);
  ~SyncBlobDownloadService();

  // One change; each blob's address is asked for separately. The change
  // itself when nothing was rewritten. Path fields that are not safe
  // relative paths come back empty, also in changes without files.
  QCoro::Task<PulledSyncChange> materializeAsync(PulledSyncChange change, OnProgress onProgress, QString studySetDir);
  // A list, with one address request and up to three paths at a time; the
  // same length and order. Raises the first failure after every worker ended.
  QCoro::Task<std::vector<PulledSyncChange>> materializeBatchAsync(std::vector<PulledSyncChange> changes,
                                                                   OnProgress onProgress, QString studySetDir);

  // The path rules, open to their tests.
  static QString _resolveUsage(const Ref& ref, const QString& objectType);
  static std::optional<QString> _safePayloadRelativePath(const tk::Json& payload, const QString& objectType,
                                                         const QString& usage);
  static bool _isSafeSegment(const QString& segment);
  // Raises StateError when no safe path inside the folder can be made.
  static QString _resolveLocalPath(const Ref& ref, const QString& objectType, const tk::Json& payload,
                                   const QString& studySetDir, const QString& usage);
  static QString _resolveFileName(const Ref& ref, const QString& objectType, const tk::Json& payload,
                                  const QString& usage);
  static QString _blobBackedFileName(const Ref& ref);
  static QString _resolveBlobFileExtension(const Ref& ref);
  static QString _extensionFromMimeType(const QString& mimeType);
  static QString _crossPlatformBaseName(const QString& text);
  static QString _limitFileNameLength(const QString& name);
  // Sets the usage's payload field to the path relative to the folder;
  // false for a usage that has no field on this type.
  static bool _rewritePayloadPath(tk::Json& payload, const QString& localPath, const QString& objectType,
                                  const QString& studySetDir, const QString& usage);
  // Empties the file paths of a payload (all but a document's own name,
  // which is its key) that the payload-path test refuses: an absolute or
  // climbing path from another device must never reach a read or a delete
  // here. True when one was emptied.
  static bool _clearRefusedPayloadPaths(tk::Json& payload, const QString& objectType);
  // Whether the change could name a file: a blob reference, or a path
  // field that _clearRefusedPayloadPaths may clear. Others need no decoding.
  static bool _mayNameFiles(const PulledSyncChange& change);

 private:
  struct _BlobMaterializeTask {
    int changeIndex = 0;
    Ref ref;
    QString blobId;
    QString usage;
    QString studySetId;
    QString objectId;
    QString objectType;
    QString localPath;
  };
  struct Transfer {
    int httpStatus = 0;
  };

  static std::vector<Ref> _takingPartRefs(const PulledSyncChange& change, const tk::Json& payload);
  static _BlobMaterializeTask _prepareTask(int changeIndex, const Ref& ref, const PulledSyncChange& change, const tk::Json& payload,
                           const QString& studySetDir);
  static std::optional<QString> _payloadPathForUsage(const tk::Json& payload, const QString& objectType,
                                                     const QString& usage);
  static QString _downloadDirectory(const QString& studySetDir, const QString& usage);

  QCoro::Task<QString> _downloadRefAsync(_BlobMaterializeTask task, OnProgress onProgress);
  QCoro::Task<QHash<QString, BlobDownloadUrl>> _fetchDownloadUrlsAsync(QStringList blobIds);
  QCoro::Task<void> _downloadPreparedRefAsync(_BlobMaterializeTask task, std::optional<BlobDownloadUrl> address,
                                              OnProgress innerProgress);
  QCoro::Task<void> _downloadToFileSerialAsync(QString url, _BlobMaterializeTask task, OnProgress onProgress);
  QCoro::Task<void> _downloadToFileAsync(QString url, _BlobMaterializeTask task, OnProgress onProgress);
  QCoro::Task<Transfer> _transferAsync(QUrl url, _BlobMaterializeTask task, QString tempPath, OnProgress onProgress);
  static QCoro::Task<bool> _isUsableExistingFileAsync(QString path, QString sha256, QString usage);
  static bool _hasPdfHeader(const QString& path);

  Options _options;
  std::unique_ptr<QNetworkAccessManager> _network;
};
