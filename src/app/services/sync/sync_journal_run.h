#pragma once

#include "services/sync/sync_pending_change.h"
#include "api/models/sync_staged_ref.h"

#include <QString>
#include <QStringList>

#include <vector>

// The journal rows a run of changes writes for one study set, with the
// staged copies they take and give up; written in one transaction.
struct SyncJournalRun {
  QString studySetId;
  // Rows the run's entries take the place of.
  QStringList replacedIds;
  std::vector<SyncPendingChange> added;
  // Copies a replaced row that a push is sending still needs.
  std::vector<SyncStagedRef> retained;
  // Copies the replaced rows give up.
  std::vector<SyncStagedRef> released;
  // Copies staged for the run's entries, given up again when the set no
  // longer syncs by the time the run is written.
  std::vector<SyncStagedRef> staged;
};
