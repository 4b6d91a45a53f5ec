#pragma once

#include "services/study_set_cloud_backup_service.h"

class BackupApi;

// Cloud backups through the backup endpoints, the registered package writer
// and reader, and temporary folders of their own that go however a call
// ends.
class StudySetCloudBackupServiceImpl : public StudySetCloudBackupService {
 public:
  StudySetCloudBackupServiceImpl(QString packagePassphrase, std::shared_ptr<BackupApi> api);

  QCoro::Task<StudySetBackupInfo> backupStudySetAsync(StudySet studySet, Progress onProgress) override;
  QCoro::Task<std::vector<StudySetBackupInfo>> fetchBackupsByStudySetAsync(QString studySetId) override;
  QCoro::Task<bool> importBackupAsync(StudySetBackupInfo backup, ConflictResolver resolve,
                                      Progress onProgress) override;

  // Registers the Maker, made on the BackupApi registered at that time.
  static void registerMaker();

 private:
  QCoro::Task<StudySetBackupInfo> _uploadAsync(StudySet studySet, QString folder, Progress onProgress);
  QCoro::Task<bool> _downloadAndImportAsync(StudySetBackupInfo backup, QString packagePath, ConflictResolver resolve,
                                            Progress onProgress);

  QString _packagePassphrase;
  std::shared_ptr<BackupApi> _api;
};
