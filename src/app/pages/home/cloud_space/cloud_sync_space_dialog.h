#pragma once

#include "controllers/sync_controller.h"
#include "pages/home/cloud_space/cloud_space_dialog_frame.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

// "云端同步空间": the cloud copies of the study sets the account syncs, how
// much cloud storage they take, this device's sync state of each, and per
// copy its download (or a fresh download of its files) and the deletion of
// the copy. The list, its loading flag and its error are the sync
// controller's; the dialog follows them.
class CloudSyncSpaceDialog : public CloudSpaceDialogFrame {
 public:
  static constexpr QRgb accent = 0xFF238FF2;
  static constexpr char32_t icon = 0xe2c2;  // cloud with queue

  // afterCloudChange runs once a download or a deletion has ended well.
  CloudSyncSpaceDialog(std::shared_ptr<SyncController> sync, std::function<void()> afterCloudChange,
                       QWidget* parent = nullptr);

  static QString statusLabel(StudySetSyncStatus status);
  // Failed for the server's lack of cloud storage: the copy is not whole.
  static bool isIncomplete(const SyncStudySetSetting& setting);
  static qint64 usageBytes(const std::vector<CloudStudySet>& copies);

  QCoro::Task<> _downloadWithProgressAsync(CloudStudySet cloud);
  QCoro::Task<> _confirmDeleteAsync(CloudStudySet cloud);

 private:
  void _rebuild();
  QWidget* _buildState(const std::vector<CloudStudySet>& visible) const;
  QWidget* _buildSummary(const std::vector<CloudStudySet>& visible) const;
  QWidget* _buildRow(const CloudStudySet& cloud);

  std::shared_ptr<SyncController> _sync;
  std::function<void()> _afterCloudChange;
};
