#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/models/study_set_backup_info.h"
#include "services/study_set_package_importer.h"

struct StudySet;

// Cloud backups of study sets: upload, list and import. Made with the
// package passphrase, which it hands to the package writer and reader, by
// the Maker that the cloud sync subsystem registers in the dependency
// container; while none is registered there is no cloud backup.
class StudySetCloudBackupService {
 public:
  using Progress = std::function<void(double fraction, QString stage)>;
  // What the package import asks on a conflict.
  using ConflictResolver = StudySetPackageImporter::ConflictResolver;
  struct Maker {
    std::function<std::unique_ptr<StudySetCloudBackupService>(const QString& packagePassphrase)> make;
  };

  virtual ~StudySetCloudBackupService() = default;
  // Exports the set to a temporary package, uploads and commits it as a new
  // backup and answers it; progress from 0.01 to 1.0. Raises every failure.
  virtual QCoro::Task<StudySetBackupInfo> backupStudySetAsync(StudySet studySet, Progress onProgress) = 0;
  // The backups of that set, in the order the server lists them.
  virtual QCoro::Task<std::vector<StudySetBackupInfo>> fetchBackupsByStudySetAsync(QString studySetId) = 0;
  // Downloads the backup and imports it through the package import, which
  // asks resolve on a conflict; true when imported. Raises every failure.
  virtual QCoro::Task<bool> importBackupAsync(StudySetBackupInfo backup, ConflictResolver resolve,
                                              Progress onProgress) = 0;
};
