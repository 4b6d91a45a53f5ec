#pragma once

#include "services/sync/sync_study_set_setting.h"

#include <QCoroTask>
#include <QString>

// What the change recorder's queue needs of the sync engine: the journal
// entry of one change, the pending mark of a study set and its setting.
class SyncJournalWriter {
 public:
  virtual ~SyncJournalWriter() = default;
  virtual QCoro::Task<void> enqueueObjectChangeAsync(QString objectId, QString objectType, QString operation,
                                                     QString payloadJson, QString studySetId,
                                                     bool scheduleFlush = true) = 0;
  virtual QCoro::Task<void> markStudySetPendingAsync(QString studySetId) = 0;
  virtual QCoro::Task<SyncStudySetSetting> getSettingAsync(QString studySetId) = 0;
};
