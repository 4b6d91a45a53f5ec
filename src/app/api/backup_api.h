#pragma once

#include <QCoroTask>
#include <QString>

// The server's cloud-backup endpoints as the study-set actions use them.
// The cloud sync subsystem registers it in the dependency container.
class BackupApi {
 public:
  virtual ~BackupApi() = default;
  // Deletes one cloud backup; raises the request's errors.
  virtual QCoro::Task<> deleteBackupAsync(QString backupId) = 0;
};
