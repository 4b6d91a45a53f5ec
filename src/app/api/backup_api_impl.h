/*
 * Declares the implementation of the backup interface that talks to the server; it holds no data
 * of its own, so its calls share nothing but what the caller passes between them.
 */
#pragma once

#include "api/backup_api.h"

// The backup endpoints through HttpClient, under "/app-api/v1/backups".
class BackupApiImpl : public BackupApi {
 public:
  QCoro::Task<std::vector<StudySetBackupInfo>> fetchStudySetBackupsAsync() override;
  QCoro::Task<StudySetBackupUploadToken> createUploadTokenAsync(QString studySetId, QString studySetName,
                                                               QString fileName, qint64 sizeBytes) override;
  // The one call that goes to the storage address in the token.
  QCoro::Task<> uploadBackupFileAsync(QString filePath, SendProgress onSendProgress,
                                      StudySetBackupUploadToken token) override;
  QCoro::Task<StudySetBackupInfo> commitBackupAsync(QString uploadSessionId) override;
  QCoro::Task<StudySetBackupDownloadUrl> fetchDownloadUrlAsync(QString backupId) override;
  QCoro::Task<> deleteBackupAsync(QString backupId) override;
};
