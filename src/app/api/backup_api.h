#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <vector>

#include "api/models/study_set_backup_download_url.h"
#include "api/models/study_set_backup_info.h"
#include "api/models/study_set_backup_upload_token.h"

// The server's cloud-backup endpoints, and the upload of a package to the
// storage address the server hands out. Every server call raises what
// HttpClient raises, and ApiRequestException for an unsuccessful envelope.
// The cloud sync subsystem registers it in the dependency container.
class BackupApi {
 public:
  // (bytes sent, total bytes; 0 or less when the total is unknown)
  using SendProgress = std::function<void(qint64 sent, qint64 total)>;

  virtual ~BackupApi() = default;
  // Every backup of the signed-in account, newest first as the server lists
  // them.
  virtual QCoro::Task<std::vector<StudySetBackupInfo>> fetchStudySetBackupsAsync() = 0;
  virtual QCoro::Task<StudySetBackupUploadToken> createUploadTokenAsync(QString studySetId, QString studySetName,
                                                                       QString fileName, qint64 sizeBytes) = 0;
  // Posts the file to the token's storage address, without any credential
  // of this account; raises TransportError.
  virtual QCoro::Task<> uploadBackupFileAsync(QString filePath, SendProgress onSendProgress,
                                              StudySetBackupUploadToken token) = 0;
  virtual QCoro::Task<StudySetBackupInfo> commitBackupAsync(QString uploadSessionId) = 0;
  virtual QCoro::Task<StudySetBackupDownloadUrl> fetchDownloadUrlAsync(QString backupId) = 0;
  // Deletes one cloud backup; raises the request's errors.
  virtual QCoro::Task<> deleteBackupAsync(QString backupId) = 0;
};
