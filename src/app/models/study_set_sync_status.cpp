#include "models/study_set_sync_status.h"

#include <QStringList>

StudySetSyncStatus studySetSyncStatusFromName(const QString& name) {
  static const QStringList names = {"localOnly", "synced",   "syncing",  "pending",      "cloudUpdate",
                                    "failed",    "paused",   "disabled", "deletePending"};
  const qsizetype index = names.indexOf(name);
  return index < 0 ? StudySetSyncStatus::localOnly : static_cast<StudySetSyncStatus>(index);
}
