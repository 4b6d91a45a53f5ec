#pragma once

#include "services/sync/sync_object_change.h"
#include "services/sync/sync_study_set_setting.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// What the change recorder's queue needs of the sync engine: the journal
// entries of changes, the pending mark of a study set and its setting.
class SyncJournalWriter {
 public:
  virtual ~SyncJournalWriter() = default;
  // One change; only a locked database reaches the caller.
  virtual QCoro::Task<void> enqueueObjectChangeAsync(QString objectId, QString objectType, QString operation,
                                                     QString payloadJson, QString studySetId,
                                                     bool scheduleFlush = true) = 0;
  // A run of changes, written as if one by one. A change that cannot be
  // journaled (a missing file, a path outside its set) fails alone; any
  // failure of the run itself reaches the caller with nothing written.
  virtual QCoro::Task<void> enqueueObjectChangesAsync(std::vector<SyncObjectChange> changes,
                                                      bool scheduleFlush = true) = 0;
  virtual QCoro::Task<void> markStudySetPendingAsync(QString studySetId) = 0;
  virtual QCoro::Task<SyncStudySetSetting> getSettingAsync(QString studySetId) = 0;
};

// SQLite's busy and locked errors in the wording of every layer that
// reports them: such a write is worth repeating.
bool isDatabaseLockedError(const QString& text);
