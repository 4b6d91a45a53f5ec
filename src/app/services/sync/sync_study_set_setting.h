#pragma once

#include <QString>
#include <optional>

#include "models/study_set_sync_status.h"

// The sync relation of one study set on this device.
struct SyncStudySetSetting {
  QString studySetId;
  bool syncEnabled = false;
  bool syncPaused = false;
  StudySetSyncStatus lastSyncStatus = StudySetSyncStatus::localOnly;
  std::optional<QString> lastSyncError;
  std::optional<QString> lastSyncErrorCode;
  std::optional<QString> lastSyncErrorDetail;
};
