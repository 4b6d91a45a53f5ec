#pragma once

#include <QCoroTask>

// Deletes, once per start, the staged copies (file and row) that no
// journal entry names any more.
class SyncStagingCleanupService {
 public:
  // Never fails: any error ends the run and the rest waits for the next
  // start. Copies staged after the run began are left alone, since the
  // journal writes a copy's row before the entry that names it.
  static QCoro::Task<void> cleanupOrphanedResourcesOnStartupAsync();

 private:
  static QCoro::Task<void> _cleanupAsync(qint64 startedAt);
};
