#pragma once

#include "api/models/study_set_backup_info.h"
#include "import_export/import_conflict_resolution.h"
#include "pages/home/cloud_space/cloud_space_dialog_frame.h"
#include "pages/home/study_set_action_coordinator.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackupApi;

// "云备份空间": every cloud backup of the signed-in account, newest first,
// each with its import into this device's library and its deletion. Each
// opening fetches the list afresh.
class CloudBackupSpaceDialog : public CloudSpaceDialogFrame {
 public:
  static constexpr QRgb accent = 0xFF22A982;
  static constexpr char32_t icon = 0xe864;  // backup

  // afterDeletion runs after each backup the server deleted.
  CloudBackupSpaceDialog(StudySetActionCoordinator coordinator, std::shared_ptr<BackupApi> api,
                         std::function<void()> afterDeletion = {}, QWidget* parent = nullptr);

  // The whole opening under the cloud space guard: sign-in, the first list,
  // the dialog until it closes.
  static QCoro::Task<> openAsync(StudySetActionCoordinator coordinator, std::function<void()> afterDeletion = {});
  // Asked by the import when the backup's study set exists here.
  static QCoro::Task<std::optional<ImportConflictResolution>> _showImportConflictResolutionDialogAsync(
      QString projectName);

  QCoro::Task<> refreshBackupsAsync();
  QCoro::Task<> _importAsync(StudySetBackupInfo backup);
  QCoro::Task<> _confirmDeleteAsync(StudySetBackupInfo backup);

  const std::vector<StudySetBackupInfo>& backups() const { return _backups; }

 private:
  void _rebuild();
  QWidget* _buildState();
  QWidget* _buildRow(const StudySetBackupInfo& backup);
  void _setBusy(std::optional<QString> backupId);
  void _clearBusyIf(const QString& backupId);

  StudySetActionCoordinator _coordinator;
  std::shared_ptr<BackupApi> _api;
  std::function<void()> _afterDeletion;
  bool _loading = true;
  std::optional<QString> _busyBackupId;
  QString _error;
  std::vector<StudySetBackupInfo> _backups;
};
