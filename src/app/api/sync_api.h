#pragma once

#include "api/models/blob_download_url.h"
#include "api/models/bootstrap_study_set_result.h"
#include "api/models/cloud_study_set.h"
#include "api/models/pull_sync_result.h"
#include "api/models/push_sync_result.h"
#include "api/models/sync_change_payload.h"
#include "api/models/sync_staged_ref.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where and how one file is sent to the object storage.
struct BlobUploadToken {
  QString uploadSessionId;
  QUrl uploadUrl;
  QString uploadToken;
  QString uploadObjectKey;

  static BlobUploadToken fromJson(const tk::Json& map);
};

// The sync requests of this client to the application server.
class SyncApi {
 public:
  // One batch of a study set's changes, in the order given. Raises what the
  // server client raises.
  static QCoro::Task<PushSyncResult> pushAsync(std::vector<SyncChangePayload> changes, QString deviceId,
                                               QString studySetId);
  static QCoro::Task<BlobUploadToken> createBlobUploadTokenAsync(QString mimeType, QString sha256, qint64 sizeBytes,
                                                                 QString studySetId);
  // A multipart POST of the fields token, key and file to the token's
  // address, on a connection of its own: the object storage is another
  // origin and gets no session token. Raises TransportError.
  static QCoro::Task<void> uploadFileToQiniuAsync(BlobUploadToken token, QString filePath, QString mimeType);
  static QCoro::Task<SyncBlob> commitBlobAsync(QString uploadSessionId);

  // Pull, snapshot and the cloud copy's lifecycle.
  // At most one page of changes after the sequence.
  static QCoro::Task<PullSyncResult> pullAsync(qint64 afterSeq, QString deviceId, QString studySetId);
  // Logs its start, its success and its failure (raised again unchanged).
  static QCoro::Task<BootstrapStudySetResult> bootstrapStudySetAsync(QString deviceId, QString studySetId);
  static QCoro::Task<CloudStudySet> enableStudySetAsync(qint64 cloudSizeBytes, QString deviceId, QString deviceName,
                                                        QString studySetName, QString studySetId);
  static QCoro::Task<std::vector<CloudStudySet>> fetchCloudStudySetsAsync(QString deviceId);
  static QCoro::Task<CloudStudySet> deleteCloudStudySetAsync(QString deviceId, QString studySetId);
  static QCoro::Task<CloudStudySet> pauseStudySetAsync(QString deviceId, QString studySetId);
  static QCoro::Task<CloudStudySet> resumeStudySetAsync(QString deviceId, QString studySetId);
  static QCoro::Task<CloudStudySet> disableDeviceAsync(QString deviceId, QString studySetId);


  // Download addresses of stored blobs.
  static QCoro::Task<BlobDownloadUrl> fetchBlobDownloadUrlAsync(QString blobId);
  // One request for all ids that are not empty, in the given order.
  static QCoro::Task<BlobDownloadUrlList> fetchBlobDownloadUrlsAsync(QStringList blobIds);

  static constexpr int pullPageSize = 500;

 private:
  static QCoro::Task<CloudStudySet> _studySetActionAsync(QString path, QString deviceId, QString studySetId);
  static void _logSyncBootstrap(const QString& studySetId, const QString& deviceId, qint64 elapsedMs,
                                const QString& status, const QString& extra = {},
                                std::exception_ptr error = nullptr);
};
