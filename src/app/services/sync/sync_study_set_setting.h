#pragma once

#include "models/study_set_sync_status.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The optional values of SyncStudySetSetting::copyWith.
struct SyncStudySetSettingChanges {
  std::optional<bool> syncEnabled;
  std::optional<bool> syncPaused;
  std::optional<QDateTime> disabledAt;
  std::optional<QString> lastSyncError;
  std::optional<QString> lastSyncErrorCode;
  std::optional<QString> lastSyncErrorDetail;
  // Empties the three error fields whatever is given for them.
  bool clearError = false;
};

// The sync relation of one study set on this device: one row of
// SyncStudySetSettings.
struct SyncStudySetSetting {
  QString studySetId;
  bool syncEnabled = false;
  bool syncPaused = false;
  // The cloud copy carries the set's own id.
  QString cloudStudySetId;
  std::optional<QDateTime> enabledAt;
  std::optional<QDateTime> disabledAt;
  StudySetSyncStatus lastSyncStatus = StudySetSyncStatus::localOnly;
  std::optional<QString> lastSyncError;
  std::optional<QString> lastSyncErrorCode;
  std::optional<QString> lastSyncErrorDetail;

  // What a set without a row has.
  static SyncStudySetSetting localOnly(const QString& studySetId);
  // The row, dates in milliseconds since the epoch, flags 1 or 0.
  tk::Json toMap() const;
  // A row whose id is no text, or whose flags are no integers, raises
  // tk::JsonError.
  static SyncStudySetSetting fromMap(const tk::Json& row);

  // A new status always; each given value replaces its field.
  SyncStudySetSetting copyWith(StudySetSyncStatus status, const SyncStudySetSettingChanges& changes = {}) const;
};
