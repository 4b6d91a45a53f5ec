#pragma once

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
