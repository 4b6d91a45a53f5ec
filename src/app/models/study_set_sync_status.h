#pragma once

#include <QString>

// The sync state of a study set, written by the sync engine only.
enum class StudySetSyncStatus {
  localOnly,
  synced,
  syncing,
  pending,
  cloudUpdate,
  failed,
  paused,
  disabled,
  deletePending
};

// The status of a stored name; localOnly for a name it does not know.
StudySetSyncStatus studySetSyncStatusFromName(const QString& name);
// The stored name of a status.
QString studySetSyncStatusName(StudySetSyncStatus status);
