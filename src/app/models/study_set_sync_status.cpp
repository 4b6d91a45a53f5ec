/*
 * Converts sync states to stored names and back, taking a name's place in one list as the enum's
 * value.
 */
#include "models/study_set_sync_status.h"

#include <QStringList>

namespace {

const QStringList& statusNames() {
  static const QStringList names = {"localOnly", "synced",   "syncing",  "pending",      "cloudUpdate",
                                    "failed",    "paused",   "disabled", "deletePending"};
  return names;
}

}  // namespace

QString studySetSyncStatusName(StudySetSyncStatus status) { return statusNames().at(static_cast<int>(status)); }

StudySetSyncStatus studySetSyncStatusFromName(const QString& name) {
  const qsizetype index = statusNames().indexOf(name);
  // indexOf gives -1 for an unknown name, which must not be cast to the enum.
  return index < 0 ? StudySetSyncStatus::localOnly : static_cast<StudySetSyncStatus>(index);
}
